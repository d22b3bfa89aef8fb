// The packed events that cross from the worker to the page, and the binary
// layouts that the engine and the worker must agree on, asked of the engine
// itself.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {CompareWord, ENGINE_MODE, EVENT_BATCH_EVENTS, EventKind, EventWriter, KEPT, NOT_KEPT, OWN_BUFFER,
  readEvents, REDACT_CHOICE} from '../../web/src/shared/protocol.js';
import {newEngine} from './engine_loader.mjs';
import {layoutsOf, parseLayouts} from '../../web/src/worker/answer_fields.js';

describe('the layouts shared with the engine', () => {
  test('are the engine\'s own: event kinds, END\'s byte, the compare header, the modes, the choices', async () => {
    const engine = await newEngine();
    const words = new Uint32Array(engine.HEAPU8.buffer, engine._rifcat_layout() >>> 0, 25);
    const kinds = ['NAME', 'CONTENT', 'END', 'FAILED', 'STOPPED', 'TEXT'];
    const later = ['TEXT_PIECE', 'TEXT_DROPPED'];
    const compare = ['IDENTICAL', 'COMPLETE', 'REMOVED', 'ADDED', 'FIRST', 'RUNS', 'HEADER'];
    assert.deepEqual({
      kinds: Object.fromEntries([...kinds.map((k, i) => [k, words[i]]), ...later.map((k, i) => [k, words[18 + i]])]),
      kept: [words[6], words[7]],
      compare: Object.fromEntries(compare.map((k, i) => [k, words[8 + i]])),
      modes: [words[15], words[16], words[17]],
      choices: [...words.subarray(20, 25)],
    }, {
      kinds: {...EventKind},
      kept: [KEPT, NOT_KEPT],
      compare: {...CompareWord},
      modes: [ENGINE_MODE.inline, ENGINE_MODE.frame, ENGINE_MODE.decode],
      choices: ['users', 'addresses', 'macs', 'serials', 'identity'].map((c) => REDACT_CHOICE[c]),
    });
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
