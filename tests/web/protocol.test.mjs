// The packed events that cross from the worker to the page, and the event
// kinds that the engine and the page must agree on.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {BATCH_EVENTS, EventKind, EventWriter, OWN_BUFFER, readEvents} from '../../web/src/shared/protocol.js';

describe('event kinds', () => {
  test('are the engine\'s', () => {
    const source = readFileSync(new URL('../../web/engine.cpp', import.meta.url), 'utf8');
    const body = source.match(/enum EventKind \{([^}]*)\}/)[1];
    const engine = Object.fromEntries(body.split(',').map((item) => {
      const [name, value] = item.split('=').map((t) => t.trim());
      return [name.replace(/^k/, '').toUpperCase(), Number(value)];
    }));
    assert.deepEqual(engine, {...EventKind});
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
    for (let i = 0; i < BATCH_EVENTS * 2 + 5; i++) {
      writer.add(EventKind.NAME, bytes(i & 255), bytes(), 0);
    }
    writer.add(EventKind.CONTENT, new Uint8Array(OWN_BUFFER), bytes(), 0);
    writer.flush();
    writer.flush();  // nothing more to send
    assert.deepEqual(messages.map((m) => readEvents(m.message).length), [BATCH_EVENTS, BATCH_EVENTS, 6]);
    assert.deepEqual(messages.map((m) => m.transfer.length), [1, 1, 2]);
  });
});
