// A run in parallel, in node: the real engines in workers of their own
// (in-process, each answering in its own order and at its own pace), and
// scripted ones for the ways a run ends. Whatever the pace, the report is
// the native output and everything comes in file order.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {basename} from 'node:path';
import {describe, test} from 'node:test';

import {poolSize, runPooled} from '../../web/src/page/engines/decode_pool.js';
import {EngineHost} from '../../web/src/worker/engine_host.js';
import {Inbox} from '../../web/src/worker/inbox.js';
import {HOLD_PER_SECTION, Model} from '../../web/src/page/sections/model.js';
import {EventKind, EventWriter, Op} from '../../web/src/shared/protocol.js';
import {caseFiles, demo, nativeReport, newEngine} from './engine_loader.mjs';
import {seeded} from './plain_search.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A worker around a real engine, as worker/main.js makes it: messages are
// handled in order through the inbox, each after a pause of `delay()` ms,
// and so are its answers.
class EngineWorker {
  constructor(engine, delay) {
    this.onmessage = null;
    this.onerror = null;
    this.terminated = false;
    this.outbox = Promise.resolve();
    this.pieces = 0;  // pieces of texts it was given
    const post = (data) => {
      this.outbox = this.outbox.then(() => sleep(delay())).then(() => {
        if (!this.terminated) this.onmessage?.({data});
      });
    };
    this.host = new EngineHost(engine, post);
    this.inbox = new Inbox(post, (run) => setTimeout(() => {
      if (!this.terminated) run();
    }, delay()));
    this.inbox.start((message) => this.host.handle(message));
  }
  postMessage(message) {
    if (message.type === 'decode-piece') this.pieces++;
    if (!this.terminated) this.inbox.receive(structuredClone(message));
  }
  terminate() {
    this.terminated = true;
  }
}

const random = seeded(7);

async function engineWorkers(count, delay) {
  const workers = [];
  for (let k = 0; k < count; k++) workers.push(new EngineWorker(await newEngine(), delay));
  return workers;
}

// Decodes `file` with a pool of `size`, as the page does, into a model.
async function decodePooled(file, size, delay, extra = {}) {
  const workers = await engineWorkers(size + 1, delay);
  const model = new Model();
  const data = readFileSync(file);
  model.reset(basename(file), new Blob([data]));
  const made = [];
  const run = runPooled(new Blob([data]), {
    name: basename(file), keepAtMost: HOLD_PER_SECTION, poolSize: size, pieceSize: 1 << 20,
    createWorker: () => {
      const w = workers[made.length];
      made.push(w);
      return w;
    },
    onEvents: (events) => model.apply(events),
    onSection: (events, source) => model.apply(events, source),
    ...extra,
  });
  const result = await run.done;
  // The report, its content read from the engines that keep it.
  const report = async () => Buffer.from(await model.report((s) => run.request(s.engine, Op.CONTENT, {key: s.key})));
  return {model, result, workers: made, run, report};
}

describe('runPooled with the real engines', () => {
  test('the report is the native output, whatever the pace of each engine', async () => {
    for (const file of caseFiles()) {
      if (readFileSync(file).length > 8 << 20) continue;  // the large ones below, once
      for (const size of [1, 3]) {
        const {result, workers, run, report} = await decodePooled(file, size, () => random(3));
        assert.deepEqual(result, {state: 'done', failure: null}, file);
        assert.ok((await report()).equals(nativeReport(file)), `${file}, pool of ${size}`);
        // The framing engine is done; the decoding engines keep the content
        // until the run is closed.
        assert.equal(workers.filter((w) => w.terminated).length, 1);
        run.close();
        assert.ok(workers.every((w) => w.terminated));
        await assert.rejects(run.request(0, Op.CONTENT, {key: 0}), /closed/);
      }
    }
    for (const file of caseFiles().filter((f) => readFileSync(f).length > 8 << 20)) {
      const {report, run} = await decodePooled(file, 4, () => 0);
      assert.ok((await report()).equals(nativeReport(file)), file);
      run.close();
    }
  });

  test('sections whose texts come in pieces while they are framed give the native output', async () => {
    let pieces = 0;
    for (const file of caseFiles()) {
      const size = readFileSync(file).length;
      if (size > 8 << 20) continue;
      // Pieces of a few lines for the small files, and fewer for the large.
      for (const textPieces of size <= 64 << 10 ? [64, 4096] : [64 << 10]) {
        const {result, workers, run, report} = await decodePooled(file, 3, () => random(3), {textPieces});
        assert.deepEqual(result, {state: 'done', failure: null}, file);
        assert.ok((await report()).equals(nativeReport(file)), `${file}, pieces of ${textPieces}`);
        pieces += workers.reduce((n, w) => n + w.pieces, 0);
        run.close();
      }
    }
    assert.ok(pieces > 100, `${pieces} pieces`);
  });

  test('sections that fail in one engine while the next succeed in others keep their order', async () => {
    // The demo has a failed section between good ones; one engine is slow.
    let calls = 0;
    const {model, report, run} = await decodePooled(demo, 3, () => (calls++ % 5 === 0 ? 6 : 0));
    assert.ok((await report()).equals(nativeReport(demo)));
    run.close();
    assert.deepEqual(model.summaries().map((s) => s.error === null), [true, true, false, true]);
  });

  test('a request whose handler throws is answered with the error, and the engine goes on', async () => {
    const {model, run, workers} = await decodePooled(demo, 2, () => 0);
    const s = model.sections.find((x) => x.engine >= 0 && x.size > 0);
    const kept = workers[1 + s.engine].host.kept;
    const handle = kept.handle.bind(kept);
    kept.handle = (r) => {
      kept.handle = handle;
      throw new Error('injected');
    };
    await assert.rejects(run.request(s.engine, Op.CONTENT, {key: s.key}), {message: 'injected'});
    assert.equal((await run.request(s.engine, Op.CONTENT, {key: s.key})).length, s.size);
    await assert.rejects(run.request(s.engine, 'no-such-op', {key: s.key}), /does not know/);
    run.close();
  });

  test('requests cancelled before their engine began them are never worked', async () => {
    const {model, run, workers} = await decodePooled(demo, 1, () => 1);
    const s = model.sections.find((x) => x.engine >= 0 && x.size > 0);
    const kept = workers[1].host.kept;
    const worked = [];
    const handle = kept.handle.bind(kept);
    kept.handle = (r) => {
      worked.push(r.args.width);
      return handle(r);
    };
    // As when ↓ is held over sections: each layout asked for is given up
    // for the next.
    const asked = [];
    for (let width = 1; width <= 5; width++) {
      const controller = new AbortController();
      asked.push(run.request(s.engine, Op.LAYOUT, {key: s.key, width: width * 10}, {signal: controller.signal})
          .catch((e) => e.name));
      if (width < 5) controller.abort();
    }
    const answers = await Promise.all(asked);
    assert.deepEqual(answers.slice(0, 4), ['AbortError', 'AbortError', 'AbortError', 'AbortError']);
    assert.ok(answers[4].rows > 0);
    assert.deepEqual(worked, [50]);
    run.close();
  });

  test('an engine that dies after the run rejects what it was asked, at once after that', async () => {
    const {model, run, workers} = await decodePooled(demo, 2, () => 0);
    const dying = model.sections.find((x) => x.engine >= 0 && x.size > 0);
    const worker = workers[1 + dying.engine];
    // Asked, then the worker fails outside any request before it answers.
    worker.inbox.later = () => {};
    const waiting = run.request(dying.engine, Op.CONTENT, {key: dying.key});
    worker.onerror({message: 'RuntimeError: unreachable', preventDefault() {}});
    await assert.rejects(waiting, {message: 'The decoder stopped: RuntimeError: unreachable.'});
    await assert.rejects(run.request(dying.engine, Op.BINARY, {key: dying.key}), /stopped/);
    assert.ok(worker.terminated);
    // The other still answers (it keeps no such section); the run stays done.
    assert.equal((await run.request(1 - dying.engine, Op.CONTENT, {key: 999})).length, 0);
    assert.deepEqual(await run.done, {state: 'done', failure: null});
    run.close();
  });

  test('a question asked apart goes to an engine made for it, ended once it answers, or when the file closes', async () => {
    const workers = await engineWorkers(5, () => 0);
    let made = 0;
    const run = runPooled(new Blob([readFileSync(demo)]), {
      name: 'demo.rif', keepAtMost: HOLD_PER_SECTION, poolSize: 2,
      createWorker: () => workers[made++], onEvents: () => {},
    });
    await run.done;
    const orders = () => ({sizes: [2, 1], times: new Float64Array([5, NaN, 3]), sections: new Int32Array([1, 1, 2])});
    const merged = await run.apart(Op.STORY_MERGE, orders());
    assert.deepEqual({place: [...merged.place], engine: [...merged.engine]}, {place: [0, 0, 1], engine: [1, 0, 0]});
    assert.equal(made, 4);
    assert.ok(workers[3].terminated);
    assert.ok(!workers[1].terminated && !workers[2].terminated);
    // One that never answers settles as the file closes.
    workers[4].inbox.later = () => {};
    const waiting = run.apart(Op.STORY_MERGE, orders());
    run.close();
    await assert.rejects(waiting, {message: 'The file has been closed.'});
    assert.ok(workers[4].terminated);
    await assert.rejects(run.apart(Op.STORY_MERGE, orders()), {message: 'The file has been closed.'});
  });

  test('a cancelled run ends every worker at once', async () => {
    const controller = new AbortController();
    const events = [];
    const workers = await engineWorkers(4, () => 1);
    let made = 0;
    const {done} = runPooled(new Blob([readFileSync(demo)]), {
      name: 'demo.rif', keepAtMost: HOLD_PER_SECTION, poolSize: 3, pieceSize: 64,
      createWorker: () => workers[made++], onEvents: (e) => events.push(...e),
      signal: controller.signal,
    });
    await sleep(5);
    controller.abort();
    assert.deepEqual(await done, {state: 'failed', failure: 'Cancelled.'});
    assert.ok(workers.every((w) => w.terminated));
  });
});

// Scripted workers: the framing engine sends what `script` gives it; the
// decoding engines answer each text after `decodeDelay(id)` ms with a
// section named after the text, or with the events `answer(id)` gives.
function scripted({texts, stopAfter = -1, decodeDelay = () => 0, answer = null}) {
  const text = (s) => new TextEncoder().encode(s);
  const made = [];
  const createWorker = () => {
    const w = {
      onmessage: null, onerror: null, terminated: false, sent: [],
      reply(data) {
        if (!this.terminated) this.onmessage?.({data});
      },
      terminate() {
        this.terminated = true;
      },
      postMessage(m) {
        this.sent.push(m);
        setTimeout(() => this.answer(m), 0);
      },
    };
    // The framing engine is the one sent pieces; the others decode.
    w.answer = async (m) => {
      if (m.type === 'piece') {
        const writer = new EventWriter((batch) => w.reply(batch));
        texts.forEach((t, i) => {
          writer.add(EventKind.TEXT, text(t), new Uint8Array(0), 0);
          if (i === stopAfter) {
            writer.add(EventKind.STOPPED, text('read f.rif: cannot allocate memory'),
                text('Error reading RIF file: read f.rif: cannot allocate memory\n'), 0);
          }
        });
        writer.flush();
        w.reply({type: 'fed', bytes: m.buffer.byteLength});
      } else if (m.type === 'finish') {
        w.reply({type: 'done'});
      } else if (m.type === 'decode') {
        const writer = new EventWriter((batch) => w.reply(batch));
        for (let k = 0; k < m.ids.length; k++) {
          const id = m.ids[k];
          const name = new TextDecoder().decode(m.buffers[k]).slice(0, 8);
          await sleep(decodeDelay(id));
          writer.setSection(id);
          const events = answer ? answer(id, name) :
            [[EventKind.NAME, name, `== SECTION ${name}\n`], [EventKind.END, '', '\n\n']];
          for (const [kind, a, b] of events) writer.add(kind, text(a), text(b), 0);
          // Each section's events in a message of their own, some of the time.
          if (id % 2 === 0) writer.flush();
        }
        writer.flush();
        w.reply({type: 'decoded', ids: m.ids});
      }
    };
    made.push(w);
    return w;
  };
  return {createWorker, made};
}

async function runScripted(options, poolSize = 3) {
  const {createWorker, made} = scripted(options);
  const events = [];
  const run = runPooled(new Blob(['x']), {
    name: 'f.rif', keepAtMost: 100, poolSize, createWorker,
    onEvents: (e) => events.push(...e),
  });
  const result = await run.done;
  run.close();
  const decoder = new TextDecoder();
  return {result, made, order: events.map((e) => `${e.kind}:${decoder.decode(e.a)}`)};
}

describe('runPooled, scripted', () => {
  test('results come in file order however late the first one is', async () => {
    const {result, order} = await runScripted({texts: ['a', 'b', 'c', 'd'],
      decodeDelay: (id) => (id === 0 ? 30 : 0)});
    assert.equal(result.state, 'done');
    assert.deepEqual(order, ['1:a', '3:', '1:b', '3:', '1:c', '3:', '1:d', '3:']);
  });

  test('a run that stops after sections still being decoded gives them, then the stop line', async () => {
    const {result, order, made} = await runScripted({texts: ['a', 'b', 'c'], stopAfter: 1,
      decodeDelay: (id) => (id === 0 ? 20 : 0)});
    assert.equal(result.state, 'done');
    assert.deepEqual(order, ['1:a', '3:', '1:b', '3:', '5:read f.rif: cannot allocate memory']);
    assert.ok(made.every((w) => w.terminated));
  });

  test('a decoding engine that runs out of memory stops the run at its section', async () => {
    const {order} = await runScripted({texts: ['a', 'b', 'c'],
      decodeDelay: (id) => (id === 2 ? 0 : 10),
      answer: (id, name) => (id === 1 ?
        [[EventKind.STOPPED, 'read f.rif: cannot allocate memory', 'Error reading RIF file\n']] :
        [[EventKind.NAME, name, ''], [EventKind.END, '', '']])});
    assert.deepEqual(order, ['1:a', '3:', '5:read f.rif: cannot allocate memory']);
  });

  test('large texts are spread over the pool, small ones go many to a message', async () => {
    const large = Array.from({length: 40}, (_, i) => `s${i}`.padEnd(600 << 10, '.'));
    const {order, made} = await runScripted({texts: large, decodeDelay: () => 1}, 4);
    assert.equal(order.length, 80);
    assert.deepEqual(order.filter((_, k) => k % 2 === 0), large.map((t) => `1:${t.slice(0, 8)}`));
    const texts = (w) => w.sent.filter((m) => m.type === 'decode').map((m) => m.ids.length);
    const decoders = made.filter((w) => w.sent.some((m) => m.mode === 'decode'));
    assert.equal(decoders.length, 4);
    const counts = decoders.map((w) => texts(w).reduce((a, b) => a + b, 0));
    assert.equal(counts.reduce((a, b) => a + b, 0), 40);
    assert.ok(counts.every((n) => n >= 5), `texts per engine: ${counts}`);
    assert.ok(decoders.every((w) => texts(w).every((n) => n === 1)));

    const small = Array.from({length: 2000}, (_, i) => `t${i}`);
    const run = await runScripted({texts: small}, 4);
    assert.equal(run.order.length, 4000);
    const messages = run.made.flatMap(texts);
    assert.ok(messages.length <= 8, `${messages.length} messages for 2000 texts`);
  });

  test('the pool has the cores less one, from 1 to 8', () => {
    assert.deepEqual([undefined, 1, 2, 4, 9, 16, 64].map(poolSize), [1, 1, 1, 3, 8, 8, 8]);
  });
});
