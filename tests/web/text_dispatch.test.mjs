// The texts of a run in parallel sent to the decoding engines: batched,
// to the least busy, a few batches each at a time, a large text's pieces
// to one engine, and the framing held back while too much waits.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {QUEUE_PER_ENGINE, TEXT_BATCH_BYTES, TEXT_BATCH_TEXTS, TextDispatch,
  WAITING_BYTES_PER_ENGINE} from '../../web/src/page/engines/text_dispatch.js';

function decoders(n) {
  return Array.from({length: n}, () => {
    const d = {queued: 0, sent: [], worker: {postMessage: (m) => d.sent.push(m)}};
    return d;
  });
}

describe('TextDispatch', () => {
  test('small texts go many to a batch, and each engine has two batches at most', () => {
    const ds = decoders(2);
    const t = new TextDispatch(ds, 2);
    const count = TEXT_BATCH_TEXTS * 5;
    for (let id = 0; id < count; id++) t.push(id, new ArrayBuffer(10));
    const engines = new Map();
    t.dispatch((id, engine) => engines.set(id, engine));
    assert.deepEqual(ds.map((d) => d.queued), [QUEUE_PER_ENGINE, QUEUE_PER_ENGINE]);
    assert.deepEqual(ds.map((d) => d.sent.map((m) => m.ids.length)), [[TEXT_BATCH_TEXTS, TEXT_BATCH_TEXTS],
      [TEXT_BATCH_TEXTS, TEXT_BATCH_TEXTS]]);
    assert.equal(engines.size, 4 * TEXT_BATCH_TEXTS);
    // The first batch decoded makes room for the next, to that engine.
    t.decodedBytes(TEXT_BATCH_TEXTS * 10, ds[1]);
    t.dispatch(() => {});
    assert.equal(ds[1].sent.length, 3);
    assert.equal(ds[1].sent[2].ids[0], 4 * TEXT_BATCH_TEXTS);
  });

  test('a batch holds at most its bytes, but always one text', () => {
    const ds = decoders(1);
    const t = new TextDispatch(ds, 1);
    t.push(0, new ArrayBuffer(TEXT_BATCH_BYTES * 2));
    t.push(1, new ArrayBuffer(TEXT_BATCH_BYTES / 2));
    t.push(2, new ArrayBuffer(TEXT_BATCH_BYTES / 2 + 1));
    t.dispatch(() => {});
    assert.deepEqual(ds[0].sent.map((m) => m.ids), [[0], [1]]);
  });

  test('the framing waits while too much text is undecoded, and goes on after', () => {
    const ds = decoders(2);
    const t = new TextDispatch(ds, 2);
    let resumed = 0;
    t.piece(0, new ArrayBuffer(WAITING_BYTES_PER_ENGINE));
    assert.equal(t.blocked(), false);
    t.piece(0, new ArrayBuffer(WAITING_BYTES_PER_ENGINE));
    assert.equal(t.blocked(), true);
    t.whenFree(() => resumed++);
    t.dispatch(() => {});
    assert.equal(resumed, 0);
    t.decodedBytes(1);
    t.dispatch(() => {});
    assert.equal(resumed, 1);
  });

  test('a large text\'s pieces and its rest go to one engine; pieces dropped are said so', () => {
    const ds = decoders(3);
    ds[0].queued = 2;
    ds[1].queued = 1;
    const t = new TextDispatch(ds, 3);
    assert.equal(t.piece(5, new ArrayBuffer(4)), 2);
    ds[2].queued = 2;  // busier since: the pieces stay with it
    assert.equal(t.piece(5, new ArrayBuffer(4)), 2);
    assert.equal(t.inPieces(), true);
    t.rest(5, new ArrayBuffer(1));
    assert.equal(t.inPieces(), false);
    assert.deepEqual(ds[2].sent.map((m) => m.type), ['decode-piece', 'decode-piece', 'decode']);
    assert.equal(ds[2].queued, 3);
    assert.equal(t.undecoded, 9);
    t.piece(6, new ArrayBuffer(4));
    t.drop(6);
    assert.deepEqual(ds[1].sent.map((m) => [m.type, m.id]), [['decode-piece', 6], ['decode-drop', 6]]);
    assert.equal(t.inPieces(), false);
  });
});
