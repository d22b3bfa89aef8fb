// The page's side of a run, against a fake worker: pieces in file order and
// no more than a few ahead of the framing, the finish after the last, the
// events passed on, and the ways a run ends.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {PIECES_IN_FLIGHT, runEngine} from '../../web/src/page/engines/engine_client.js';
import {EventKind, EventWriter} from '../../web/src/shared/protocol.js';

// A worker that records what it is sent and answers as `answer` says.
class FakeWorker {
  constructor(answer) {
    this.answer = answer;
    this.sent = [];
    this.terminated = false;
    this.onmessage = null;
    this.onerror = null;
    this.unframed = 0;
    this.mostUnframed = 0;
  }
  postMessage(message) {
    this.sent.push(message);
    if (message.type === 'piece') {
      this.unframed++;
      this.mostUnframed = Math.max(this.mostUnframed, this.unframed);
    }
    setTimeout(() => this.answer(this, message), 0);
  }
  reply(data) {
    if (!this.terminated) this.onmessage?.({data});
  }
  terminate() {
    this.terminated = true;
  }
}

// Frames each piece and reports its first byte as a section's content.
function framing(worker, message) {
  if (message.type === 'piece') {
    const writer = new EventWriter((m) => worker.reply(m));
    writer.add(EventKind.CONTENT, new Uint8Array(message.buffer, 0, 1), new Uint8Array(0), 0);
    writer.flush();
    worker.unframed--;
    worker.reply({type: 'fed', bytes: message.buffer.byteLength});
  } else if (message.type === 'finish') {
    worker.reply({type: 'done'});
  }
}

function start(data, answer, extra = {}) {
  let worker;
  const events = [];
  const fed = [];
  const done = runEngine(new Blob([data]), {
    name: 'f.rif', keepAtMost: 100, pieceSize: 3,
    createWorker: () => (worker = new FakeWorker(answer)),
    onEvents: (e) => events.push(...e),
    onFed: (n) => fed.push(n),
    ...extra,
  });
  return {done, worker, events, fed};
}

describe('runEngine', () => {
  test('hands the pieces over in order, a few at a time, then finishes', async () => {
    const data = new Uint8Array(40).map((_, i) => i);
    const run = start(data, framing);
    assert.deepEqual(await run.done, {state: 'done', failure: null});
    const types = run.worker.sent.map((m) => m.type);
    assert.equal(types[0], 'open');
    assert.deepEqual(run.worker.sent[0],
        {type: 'open', mode: 'inline', name: 'f.rif', keepAtMost: 100, only: 0, pieceBytes: 0});
    assert.equal(types.at(-1), 'finish');
    const pieces = run.worker.sent.filter((m) => m.type === 'piece').map((m) => [...new Uint8Array(m.buffer)]);
    assert.deepEqual(pieces.flat(), [...data]);
    assert.ok(run.worker.mostUnframed <= PIECES_IN_FLIGHT, `${run.worker.mostUnframed} pieces ahead`);
    assert.deepEqual(run.events.map((e) => e.a[0]), pieces.map((p) => p[0]));
    assert.equal(run.fed.reduce((a, b) => a + b, 0), data.length);
    assert.equal(run.worker.terminated, true);
  });

  test('a throttle holds back the reads while it is blocked', async () => {
    let blocked = true;
    const resumes = [];
    const run = start(new Uint8Array(12), framing,
        {throttle: {blocked: () => blocked, whenFree: (r) => resumes.push(r)}});
    await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(run.worker.sent.map((m) => m.type), ['open']);
    blocked = false;
    resumes.forEach((r) => r());
    assert.equal((await run.done).state, 'done');
    assert.equal(run.worker.sent.filter((m) => m.type === 'piece').length, 4);
  });

  test('an empty file is opened and finished at once', async () => {
    const run = start(new Uint8Array(0), framing);
    assert.equal((await run.done).state, 'done');
    assert.deepEqual(run.worker.sent.map((m) => m.type), ['open', 'finish']);
  });

  const endings = [
    ['the engine\'s error', (w, m) => m.type === 'open' && w.reply({type: 'error', message: 'out of memory'}),
      'The decoder stopped: out of memory.'],
    ['the worker\'s error', (w, m) => m.type === 'open' &&
      w.onerror({message: 'Uncaught RuntimeError', preventDefault() {}}),
    'The decoder stopped: Uncaught RuntimeError.'],
  ];
  for (const [name, answer, failure] of endings) {
    test(`fails on ${name}`, async () => {
      const run = start(new Uint8Array(10), answer);
      assert.deepEqual(await run.done, {state: 'failed', failure});
      assert.equal(run.worker.terminated, true);
    });
  }

  test('an abort ends the run at once and nothing after it is passed on', async () => {
    const controller = new AbortController();
    let answered = 0;
    const run = start(new Uint8Array(30), (w, m) => {
      if (m.type === 'piece' && answered++ === 1) controller.abort();
      framing(w, m);
    }, {signal: controller.signal});
    assert.deepEqual(await run.done, {state: 'failed', failure: 'Cancelled.'});
    assert.equal(run.worker.terminated, true);
    assert.ok(run.events.length <= 2);
    assert.ok(!run.worker.sent.some((m) => m.type === 'finish'));
  });

  test('a signal aborted before the start runs nothing', async () => {
    const controller = new AbortController();
    controller.abort();
    const run = start(new Uint8Array(30), framing, {signal: controller.signal});
    assert.equal((await run.done).failure, 'Cancelled.');
    assert.deepEqual(run.worker.sent, []);
  });
});
