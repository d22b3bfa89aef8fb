// Every request to an engine settles: the worker's inbox answers a request
// whose handler throws and goes on with the next, drops one cancelled before
// it began, and fails everything when the engine could not be made; the
// page's side rejects on the worker's error, on a cancel, and at once for an
// engine that is gone.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {EngineRequests, isAbort} from '../../web/src/page/engines/engine_requests.js';
import {Message, Op} from '../../web/src/shared/protocol.js';
import {Inbox} from '../../web/src/worker/inbox.js';

const turn = () => new Promise((r) => setTimeout(r, 0));
const request = (req, op = Op.BINARY) => ({type: Message.REQUEST, req, op, args: {key: req}});

// An inbox whose tasks run when run() is called, and what it posts.
function inbox(handle) {
  const posted = [];
  const tasks = [];
  const box = new Inbox((m) => posted.push(m), (task) => tasks.push(task));
  if (handle) box.start(handle);
  const run = () => {
    while (tasks.length > 0) tasks.shift()();
  };
  return {box, posted, run, tasks};
}

describe('Inbox', () => {
  test('a fault in a handler is that message\'s alone', () => {
    const handled = [];
    const {box, posted, run} = inbox((m) => {
      if (m.req === 2 || m.type === Message.PIECE) throw new Error('no ' + m.type);
      handled.push(m.req);
      posted.push({type: Message.REPLY, req: m.req, result: true});
    });
    const messages = [request(1), request(2), {type: Message.PIECE}, request(3)];
    for (const m of messages) box.receive(m);
    run();
    assert.deepEqual(handled, [1, 3]);
    // Nothing handled is kept alive by the queue: a piece of the file, a
    // section's text or content handed over may be many MiB.
    assert.ok(messages.every((m) => !box.queue.includes(m)));
    assert.deepEqual(posted, [
      {type: Message.REPLY, req: 1, result: true},
      {type: Message.REPLY, req: 2, error: 'no request'},
      {type: Message.ERROR, message: 'no piece'},
      {type: Message.REPLY, req: 3, result: true},
    ]);
  });

  test('one message a task, so that a cancel drops a request not yet begun', () => {
    const handled = [];
    const {box, tasks} = inbox((m) => handled.push(m.req));
    for (const req of [1, 2, 3]) box.receive(request(req));
    tasks.shift()();
    box.receive({type: Message.CANCEL, req: 1});  // begun already: no effect
    box.receive({type: Message.CANCEL, req: 2});
    while (tasks.length > 0) tasks.shift()();
    assert.deepEqual(handled, [1, 3]);
  });

  test('messages wait for the engine; an engine that could not be made fails them', () => {
    const waiting = inbox(null);
    waiting.box.receive(request(1));
    waiting.run();
    assert.deepEqual(waiting.posted, []);
    const handled = [];
    waiting.box.start((m) => handled.push(m.req));
    waiting.run();
    assert.deepEqual(handled, [1]);

    const broken = inbox(null);
    broken.box.receive(request(1));
    broken.box.receive({type: Message.OPEN});
    broken.box.fail(new Error('out of memory'));
    broken.box.receive(request(2));
    broken.run();
    assert.deepEqual(broken.posted, [
      {type: Message.ERROR, message: 'out of memory'},
      {type: Message.REPLY, req: 1, error: 'The engine could not start: out of memory'},
      {type: Message.REPLY, req: 2, error: 'The engine could not start: out of memory'},
    ]);
  });
});

// Requests to a worker that answers as `answer` says, in a later turn.
function requests(answer) {
  const sent = [];
  const r = new EngineRequests((m) => {
    sent.push(m);
    if (m.type === Message.REQUEST) setTimeout(() => answer(r, m), 0);
  });
  return {r, sent};
}

describe('EngineRequests', () => {
  test('a reply resolves its request, an error reply rejects it with the worker\'s words', async () => {
    const {r} = requests((r, m) => r.answer(m.args.key === 1 ? {req: m.req, result: 'one'} :
      {req: m.req, error: 'The engine was asked what it does not know: x'}));
    assert.equal(await r.ask(Op.BINARY, {key: 1}), 'one');
    await assert.rejects(r.ask(Op.BINARY, {key: 2}), {message: 'The engine was asked what it does not know: x'});
    assert.equal(r.pending.size, 0);
  });

  test('a cancel rejects at once with an AbortError and tells the worker', async () => {
    const {r, sent} = requests(() => {});
    const controller = new AbortController();
    const asked = r.ask(Op.LAYOUT, {key: 1, width: 80}, {signal: controller.signal});
    controller.abort();
    await assert.rejects(asked, (e) => isAbort(e));
    assert.deepEqual(sent.map((m) => m.type), [Message.REQUEST, Message.CANCEL]);
    assert.equal(sent[1].req, sent[0].req);
    // A late reply to it is let pass.
    r.answer({req: sent[0].req, result: 1});
    // Already aborted: never sent.
    await assert.rejects(r.ask(Op.LAYOUT, {key: 1, width: 80}, {signal: controller.signal}), (e) => isAbort(e));
    assert.equal(sent.length, 2);
  });

  test('an engine that is gone rejects what waits and what is asked later', async () => {
    const {r} = requests(() => {});
    const waiting = r.ask(Op.BINARY, {key: 1});
    r.end('The decoder stopped: boom.');
    await assert.rejects(waiting, {message: 'The decoder stopped: boom.'});
    await assert.rejects(r.ask(Op.BINARY, {key: 2}), {message: 'The decoder stopped: boom.'});
    const failing = new EngineRequests(() => {
      throw new Error('could not be cloned');
    });
    await assert.rejects(failing.ask(Op.BINARY, {key: 1}), {message: 'could not be cloned'});
    assert.equal(failing.pending.size, 0);
    await turn();
  });
});
