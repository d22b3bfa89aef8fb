// The packed events that cross from the worker to the page, the constants
// and layouts that the engine and the worker must agree on, asked of the
// engine itself, and the table of questions.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {CompareWord, ENGINE_MODE, EVENT_BATCH_EVENTS, EventKind, EventWriter, FACT_KEYS, KEPT, NOT_KEPT, Op,
  OWN_BUFFER, readEvents, REDACT_CHOICE, SEVERITIES, transferOf} from '../../web/src/shared/protocol.js';
import {OPERATIONS} from '../../web/src/shared/operations.js';
import {constantsModule, constantsOf} from '../../web/build/constants.mjs';
import {newEngine} from './engine_loader.mjs';
import {layoutsOf, parseLayouts} from '../../web/src/worker/answer_fields.js';
import {READERS} from '../../web/src/worker/answer_readers.js';
import {KeptContent} from '../../web/src/worker/kept_content.js';

describe('the constants shared with the engine', () => {
  test('are the engine\'s own: the module the build writes is what this engine says', async () => {
    const engine = await newEngine();
    const constants = constantsOf(engine);
    assert.equal(readFileSync(new URL('../../web/src/shared/engine_constants.js', import.meta.url), 'utf8'),
        constantsModule(constants));
    // What protocol.js hands on of them, and a few that the engine's
    // sources fix, against a module made from a stale engine.
    assert.deepEqual({kinds: EventKind, kept: [KEPT, NOT_KEPT], compare: CompareWord, modes: ENGINE_MODE,
      choices: REDACT_CHOICE}, {kinds: constants.EventKind, kept: [constants.KEPT, constants.NOT_KEPT],
      compare: constants.CompareWord, modes: constants.ENGINE_MODE, choices: constants.REDACT_CHOICE});
    assert.deepEqual([EventKind.END, CompareWord.HEADER, ENGINE_MODE.decode, REDACT_CHOICE.identity,
      constants.CLOCK_WORDS, constants.BINARY_HEAD, FACT_KEYS.length, SEVERITIES[0]],
    [3, 6, 2, 16, 22, 65536, 17, 'critical']);
  });
});

describe('the table of questions', () => {
  test('names engine calls that the engine exports, and readers the worker has', async () => {
    const engine = await newEngine();
    const calls = Object.entries(OPERATIONS).flatMap(([name, row]) => ('engine' in row ? [[name, row.engine]] : []));
    assert.ok(calls.length > 0);
    for (const [name, call] of calls) {
      assert.equal(typeof engine['_' + call.export], 'function', `${name}: ${call.export}`);
      assert.equal(typeof READERS[call.answer], 'function', `${name}: the reader ${call.answer}`);
    }
  });

  test('each question without an engine call has a handler of its own in the worker', () => {
    const kept = new KeptContent(/** @type {any} */ ({}), () => 0, null);
    const missing = Object.entries(OPERATIONS).filter(([name, row]) => !('engine' in row) && !kept.handlers[name]);
    assert.deepEqual(missing.map(([name]) => name), []);
    assert.deepEqual(Object.keys(kept.handlers).filter((name) => !(name in OPERATIONS)), []);
    assert.throws(() => kept.handle(/** @type {any} */ ({op: 'colour', args: {}})), /does not know: colour/);
  });

  test('gives each name its constant, and the buffers that go over', () => {
    assert.equal(Op.ROW_OF, 'row-of');
    assert.equal(Op.STORY_CHOOSE_CLOCK, 'story-choose-clock');
    assert.equal(Object.keys(Op).length, Object.keys(OPERATIONS).length);
    const a = new Uint8Array(2);
    const b = new Uint8Array(3);
    const file = new ArrayBuffer(4);
    assert.deepEqual(transferOf(Op.COMPARE, {key: 1, other: a, withRuns: true}), [a.buffer]);
    assert.deepEqual(transferOf(Op.COMPARE_MANY, {keys: [1, 2], others: [a, b]}), [a.buffer, b.buffer]);
    assert.deepEqual(transferOf(Op.REDACT_CUTS, {file, parts: 2}), [file]);
    assert.deepEqual(transferOf(Op.ROWS, {key: 1, first: 0, count: 9}), []);
  });
});

describe('the answers\' records', () => {
  test('are laid out by the engine as the worker\'s readers take them', async () => {
    const layouts = layoutsOf(await newEngine());
    const names = Object.fromEntries(Object.entries(layouts).map(([k, fields]) => [k, fields.map(([f]) => f)]));
    assert.deepEqual(names, {
      count: ['n'],
      clockLines: ['date', 'time', 'exportHeader'],
      storyHead: ['entries', 'critical', 'error', 'warning', 'info', 'debug', 'other', 'first', 'last',
        'untimed', 'beforeClock', 'firstSet', 'facts'],
      fact: ['section', 'key', 'line', 'offset', 'value', 'identity'],
      row: ['section', 'line', 'offset', 'time', 'severity', 'written', 'topics', 'message'],
      messageGroup: ['shape', 'count', 'severities', 'first', 'last'],
      finding: ['id', 'severity', 'title', 'detail', 'total', 'subject', 'evidence'],
      findingPlace: ['section', 'line'],
      outlineItem: ['line', 'offset', 'lines', 'path'],
      fileClock: ['clock', 'text', 'section'],
      recordsHead: ['form', 'flags', 'header', 'records'],
      recordFlag: ['character', 'name'],
      line: ['text'],
      record: ['line', 'offset', 'index', 'flags', 'comment', 'note', 'menu', 'verb', 'target', 'fields'],
      recordField: ['key', 'value', 'line', 'kind', 'order'],
      tableHead: ['form', 'tables', 'flags'],
      tableProgress: ['read', 'size'],
      tableInfo: ['name', 'records', 'columns'],
      tableColumn: ['kind', 'key', 'width'],
      tableRow: ['line', 'offset', 'flags', 'cells'],
      recordChange: ['kind', 'identity', 'lineBefore', 'lineAfter', 'fields'],
      fieldChange: ['key', 'before', 'after'],
    });
    assert.throws(() => parseLayouts('row=section:i64'), /lays a field out as "i64"/);
  });
});

describe('EventWriter and readEvents', () => {
  const bytes = (...values) => new Uint8Array(values);
  const collect = () => {
    const messages = [];
    const writer = new EventWriter((message, transfer) => messages.push({message, transfer}));
    return {writer, messages};
  };

  test('events come back as they went, in order', () => {
    const {writer, messages} = collect();
    const events = [
      {kind: EventKind.NAME, a: bytes(0x61), b: bytes(0x3d, 0x0a), size: 0},
      {kind: EventKind.CONTENT, a: new Uint8Array(OWN_BUFFER).fill(7), b: bytes(), size: 0},
      {kind: EventKind.CONTENT, a: bytes(1, 2, 3), b: bytes(), size: 0},
      {kind: EventKind.END, a: bytes(), b: bytes(10, 10), size: 2 ** 40 + 3},
      {kind: EventKind.FAILED, a: bytes(), b: bytes(), size: 0},
    ];
    for (const e of events) writer.add(e.kind, e.a, e.b, e.size);
    writer.flush();
    assert.equal(messages.length, 1);
    const got = readEvents(messages[0].message);
    assert.deepEqual(got.map((e) => ({...e, a: [...e.a], b: [...e.b]})),
        events.map((e) => ({...e, a: [...e.a], b: [...e.b]})));
  });

  test('bytes are copied when added, so the source may change', () => {
    const {writer, messages} = collect();
    const heap = bytes(1, 2, 3, 4);
    writer.add(EventKind.CONTENT, heap.subarray(0, 2), heap.subarray(2), 0);
    heap.fill(0);
    writer.flush();
    const [e] = readEvents(messages[0].message);
    assert.deepEqual([...e.a, ...e.b], [1, 2, 3, 4]);
  });

  test('a batch is one buffer, plus one for each large piece, whatever its events', () => {
    const {writer, messages} = collect();
    for (let i = 0; i < EVENT_BATCH_EVENTS * 2 + 5; i++) {
      writer.add(EventKind.NAME, bytes(i & 255), bytes(), 0);
    }
    writer.add(EventKind.CONTENT, new Uint8Array(OWN_BUFFER), bytes(), 0);
    writer.flush();
    writer.flush();  // nothing more to send
    assert.deepEqual(messages.map((m) => readEvents(m.message).length), [EVENT_BATCH_EVENTS, EVENT_BATCH_EVENTS, 6]);
    assert.deepEqual(messages.map((m) => m.transfer.length), [1, 1, 2]);
  });
});
