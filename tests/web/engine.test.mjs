// The engine itself, run in node as the worker runs it: its report, put
// together by the page's model, is the native binary's output byte for
// byte on every case file, fed in pieces of any size.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {basename} from 'node:path';
import {describe, test} from 'node:test';

import {EngineHost} from '../../web/src/worker/engine_host.js';
import {HOLD_PER_SECTION, Model} from '../../web/src/page/sections/model.js';
import {EventKind, Mode, Op, readEvents} from '../../web/src/shared/protocol.js';
import {searchKernel} from '../../web/src/worker/search_kernel.js';
import {caseFiles, demo, kernelModule, nativeReport, newEngine} from './engine_loader.mjs';

// The report that an inline run's events spell: each header, content piece,
// trailer and error line as it comes.
function reportOf(events) {
  const parts = [];
  for (const e of events) {
    if (e.kind === EventKind.CONTENT) parts.push(e.a);
    else if (e.kind !== EventKind.TEXT) parts.push(e.b);
  }
  return Buffer.concat(parts);
}

// Decodes `data` inline as the worker does, handing it over in pieces of
// `pieceSize` bytes, and gives the report and every message posted.
async function decode(name, data, pieceSize, {keepAtMost = HOLD_PER_SECTION, only = 0} = {}) {
  const engine = await newEngine();
  const events = [];
  const messages = [];
  const host = new EngineHost(engine, (m) => {
    messages.push(m);
    if (m.type === 'events') events.push(...readEvents(m).map((e) => ({...e, a: e.a.slice(), b: e.b.slice()})));
  });
  host.open(name, keepAtMost, only);
  for (let at = 0; at < data.length; at += pieceSize) {
    host.feed(new Uint8Array(data.subarray(at, at + pieceSize)));
  }
  host.finish();
  return {report: reportOf(events), messages};
}

describe('the engine in node', () => {
  test('its report is the native output, in pieces of any size', async () => {
    for (const file of caseFiles()) {
      const want = nativeReport(file);
      const data = readFileSync(file);
      for (const pieceSize of [8 << 20, 4093, 1]) {
        if (pieceSize === 1 && data.length > 200000) continue;
        const {report} = await decode(basename(file), data, pieceSize);
        assert.ok(report.equals(want), `${file} in pieces of ${pieceSize}`);
      }
    }
  });

  test('each piece framed is answered once, and the run ends with done', async () => {
    const data = readFileSync(demo);
    const {messages} = await decode('demo.rif', data, 500);
    const types = messages.map((m) => m.type).filter((t) => t !== 'events');
    assert.deepEqual(types, [...Array(Math.ceil(data.length / 500)).fill('fed'), 'done']);
  });

  test('with `only`, just that section\'s events come, and none is held back', async () => {
    const data = readFileSync(demo);
    const {messages} = await decode('demo.rif', data, 1 << 20, {keepAtMost: -1, only: 2});
    const events = messages.filter((m) => m.type === 'events').flatMap(readEvents);
    const kinds = events.map((e) => e.kind);
    assert.equal(kinds[0], EventKind.NAME);
    assert.equal(new TextDecoder().decode(events[0].a), 'export');
    assert.equal(kinds.at(-1), EventKind.END);
    assert.ok(kinds.slice(1, -1).every((k) => k === EventKind.CONTENT));
  });
});

describe('the engine\'s framing and decoding ways', () => {
  // Frames `data` in one engine, decodes each text in one of `count` others
  // in turn (with the SIMD search when `kernel`), and puts the events back
  // in file order.
  async function frameThenDecode(name, data, count, kernel = false) {
    const framer = await newEngine();
    const texts = [];
    const tail = [];
    const host = new EngineHost(framer, (m) => {
      if (m.type !== 'events') return;
      for (const e of readEvents(m)) {
        if (e.kind === EventKind.TEXT) texts.push(e.a.slice());
        else tail.push(e);
      }
    });
    host.open(name, HOLD_PER_SECTION, 0, Mode.FRAME);
    host.feed(new Uint8Array(data));
    host.finish();
    const decoders = [];
    for (let k = 0; k < count; k++) {
      const events = [];
      const engine = await newEngine();
      const decoder = new EngineHost(engine, (m) => {
        if (m.type !== 'events') return;
        const all = readEvents(m);
        for (let k = 0, at = 0; k < m.marks.length; at += m.marks[k + 1], k += 2) {
          events.push(...all.slice(at, at + m.marks[k + 1]).map((e) => ({...e, id: m.marks[k]})));
        }
      }, kernel ? searchKernel(kernelModule, engine.memory) : null);
      decoder.open(name, HOLD_PER_SECTION, 0, Mode.DECODE);
      decoders.push({decoder, events});
    }
    // A large text may go to the inflater of the browser (here node's),
    // which the decoder waits for.
    for (const [id, text] of texts.entries()) await decoders[id % count].decoder.decode([id], [text.buffer]);
    const model = new Model();
    model.reset(name, new Blob([]));
    for (let id = 0; id < texts.length; id++) {
      model.apply(decoders[id % count].events.filter((e) => e.id === id), {engine: id % count, key: id});
    }
    model.apply(tail, {engine: -1, key: -1});
    // The content kept in each engine, as its worker reads it for the page.
    const read = async (s) => decoders[s.engine].decoder.kept.handle({op: Op.CONTENT, args: {key: s.key}}).result;
    return {model, read, decoders};
  }

  test('framed in one engine and decoded in others, the report is the native output', async () => {
    for (const file of caseFiles()) {
      const {model, read} = await frameThenDecode(basename(file), readFileSync(file), 3);
      assert.ok(Buffer.from(await model.report(read)).equals(nativeReport(file)), file);
    }
  });

  test('the engines search their content alike with the SIMD kernel and without it', async () => {
    const files = caseFiles().filter((f) => /demo|good|not-utf8|binary|crlf/.test(f));
    for (const file of files) {
      const data = readFileSync(file);
      const ways = [await frameThenDecode(basename(file), data, 2, true),
        await frameThenDecode(basename(file), data, 2, false)];
      const kept = ways[0].model.sections.filter((s) => s.engine >= 0);
      for (const [query, exact, cap] of [['ether', false, 100000], ['E', true, 3], ['e', false, 2],
        ['\u00e9', false, 100], ['zqxjv', false, 10]]) {
        const pattern = new TextEncoder().encode(query);
        const answers = ways.map(({decoders}) => [0, 1].map((engine) => decoders[engine].decoder.kept
            .handle({op: Op.SEARCH, args: {keys: kept.filter((s) => s.engine === engine).map((s) => s.key),
              pattern, exact, cap}}).result));
        const plain = (a) => a.map(({counts, offsets}) => ({counts, offsets: offsets.map((o) => [...o])}));
        assert.deepEqual(plain(answers[0]), plain(answers[1]), `${file}: ${query}`);
        // A window of one section's hits, alike both ways and as the
        // search found them.
        const s = kept[0];
        const all = [...answers[0][s.engine].offsets[0]];
        for (const [skip, from, windowCap] of [[0, 0, 5], [2, 0, 3], [0, all[1] ?? 0, 100], [1, 0, 100000]]) {
          const windows = ways.map(({decoders}) => decoders[s.engine].decoder.kept
              .handle({op: Op.HITS, args: {key: s.key, pattern, exact, skip, from, cap: windowCap}}).result);
          assert.deepEqual(windows.map((w) => ({first: w.first, offsets: [...w.offsets]}))[0],
              windows.map((w) => ({first: w.first, offsets: [...w.offsets]}))[1], `${file}: ${query} ${skip} ${from}`);
          if (answers[0][s.engine].counts[0] === all.length) {
            const kept = all.map((o, n) => ({o, n})).filter(({o, n}) => n >= skip && o >= from).slice(0, windowCap);
            assert.deepEqual([...windows[0].offsets], kept.map((h) => h.o), `${file}: ${query} window`);
          }
        }
      }
    }
  });

  test('what each section says of the clock comes in the order asked, hex dumps saying nothing', async () => {
    const file = caseFiles().find((f) => /story\.rif$/.test(f));
    const {model, decoders} = await frameThenDecode(basename(file), readFileSync(file), 1);
    const kept = model.sections.filter((s) => s.error === null && s.size > 0);
    const said = decoders[0].decoder.kept.handle({op: Op.STORY_CLOCK, args: {keys: kept.map((s) => s.key)}}).result;
    assert.ok(said !== null, 'a small file is looked through in one slice');
    const names = kept.map((s, k) => [s.name, ...['date', 'time', 'exportHeader'].filter((w) => said[k][w])].join(' '));
    assert.deepEqual(names, ['log print', 'system resource print', 'binary', 'system clock print date time',
      'log print', 'export exportHeader']);
  });

  test('the clock and the story read a slice a request are the same, whatever the slice', async () => {
    for (const file of [demo, caseFiles().find((f) => /story\.rif$/.test(f))]) {
      const {model, decoders} = await frameThenDecode(basename(file), readFileSync(file), 2);
      const told = (budget) => [0, 1].map((engine) => {
        const kept = decoders[engine].decoder.kept;
        const keys = model.sections.filter((s) => s.engine === engine && s.size > 0).map((s) => s.key);
        // Each request begins or goes on; null while there is more.
        const all = (op, more, args) => {
          let requests = 1;
          let answer = kept.handle({op, args: {...args, budget}}).result;
          for (; answer === null; requests++) answer = kept.handle({op: more, args: {budget}}).result;
          return {answer, requests};
        };
        const clock = all(Op.STORY_CLOCK, Op.STORY_CLOCK_MORE, {keys});
        const story = all(Op.STORY, Op.STORY_MORE, {keys, clock: [2024, 6, 15, 12, 0, 0]});
        const {times, sections, kinds, ...summary} = story.answer;
        return {clock: clock.answer, summary, order: [[...times], [...sections], [...kinds]],
          requests: clock.requests + story.requests};
      });
      const once = told(undefined);
      assert.ok(once.some((e) => e.summary.entries > 0), file);
      for (const budget of [1, 13, 4096]) {
        const sliced = told(budget);
        assert.deepEqual(sliced.map(({requests, ...rest}) => rest), once.map(({requests, ...rest}) => rest),
            `${file}, ${budget} bytes a request`);
        if (budget === 1) assert.ok(sliced[0].requests + sliced[1].requests > 50, `one line a request: ${sliced.map((e) => e.requests)}`);
      }
    }
  });

  test('an engine compares a section it keeps with bytes handed to it', async () => {
    // The first section of `file` that is held and binary, or not.
    const sectionOf = async (file, binary) => {
      const {model, decoders} = await frameThenDecode(basename(file), readFileSync(file), 1);
      const kept = decoders[0].decoder.kept;
      const ask = (op, args) => kept.handle({op, args}).result;
      const s = model.sections.find((s) => s.engine >= 0 && s.size > 0 && ask(Op.BINARY, {key: s.key}) === binary);
      assert.ok(s, file);
      return {ask, key: s.key};
    };
    const {ask, key} = await sectionOf(demo, false);
    const text = {key};
    const binarySection = await sectionOf(caseFiles().find((f) => /binary/.test(f)), true);
    const mine = ask(Op.CONTENT, {key: text.key});
    const lines = Buffer.from(mine).toString('latin1').split(/(?<=\n)/);
    const changed = [...lines];
    changed[1] = 'a line of its own\n';
    changed.push('one more\n');
    const compare = (other, withRuns) =>
      ask(Op.COMPARE, {key: text.key, other: Buffer.from(other, 'latin1'), withRuns});
    const same = compare(lines.join(''), false);
    assert.equal(same.identical, true);
    const differs = compare(changed.join(''), true);
    assert.deepEqual({identical: differs.identical, complete: differs.complete, removed: differs.removed,
      added: differs.added, first: differs.first, binary: differs.binary},
    {identical: false, complete: true, removed: 1, added: 2, first: 2, binary: false});
    assert.deepEqual([...differs.runs], [0, 1, 1, 1, 2, 1, 0, lines.length - 2, 2, 1]);
    const bytes = binarySection.ask(Op.CONTENT, {key: binarySection.key});
    const flipped = bytes.slice();
    flipped[0] ^= 1;
    for (const [other, identical] of [[bytes, true], [flipped, false]]) {
      const r = binarySection.ask(Op.COMPARE, {key: binarySection.key, other: other.slice(), withRuns: true});
      assert.deepEqual({binary: r.binary, identical: r.identical, sizes: r.sizes},
          {binary: true, identical, sizes: [bytes.length, bytes.length]});
    }
    // The lines asked for, each cut to the bytes allowed.
    const reply = ask(Op.LINES, {key: text.key, first: 1, count: 2, clip: 4});
    assert.equal(reply.total, lines.length);
    assert.deepEqual([...reply.lengths], [lines[1].length, lines[2].length]);
    assert.equal(Buffer.from(reply.text).toString('latin1'),
        lines[1].slice(0, 4) + lines[2].slice(0, 4));
    assert.deepEqual([...reply.starts], [0, Math.min(4, lines[1].length),
      Math.min(4, lines[1].length) + Math.min(4, lines[2].length)]);
  });
});
