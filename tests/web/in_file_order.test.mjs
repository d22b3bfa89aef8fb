// The results of a run in parallel put back in file order, whatever order
// the engines decode the sections in.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {InFileOrder} from '../../web/src/page/engines/in_file_order.js';
import {EventKind} from '../../web/src/shared/protocol.js';

const event = (kind, text = '') => ({kind, a: new TextEncoder().encode(text), b: new Uint8Array(0), size: 0});

// Steps on an InFileOrder, and what it passed on: "key@engine:text" for
// each batch, "stop" for the framing engine's stop, then "over" once it
// says the run is over.
function run(steps) {
  const passed = [];
  const order = new InFileOrder((batch, source) => {
    for (const e of batch) {
      passed.push(e.kind === EventKind.STOPPED && source.key < 0 ? 'stop' :
        `${source.key}@${source.engine}:${new TextDecoder().decode(e.a)}`);
    }
  });
  for (const step of steps) {
    step(order);
    if (order.deliver()) {
      passed.push('over');
      break;
    }
  }
  return passed;
}

describe('InFileOrder', () => {
  const framed = (engine) => (o) => {
    o.begin(engine, 10);
    o.complete();
  };
  const decoded = (id, text) => (o) => {
    o.events(id, [event(EventKind.NAME, text)]);
    o.decoded(id);
  };
  const cases = [
    ['decoded out of order, passed in file order',
      [framed(0), framed(1), framed(0), decoded(2, 'c'), decoded(1, 'b'), decoded(0, 'a'), (o) => o.framingEnded()],
      ['0@0:a', '1@1:b', '2@0:c', 'over']],
    ['not over while the framing goes on',
      [framed(0), decoded(0, 'a')],
      ['0@0:a']],
    ['the framing engine\'s stop comes after the sections before it',
      [framed(0), framed(1), (o) => o.stop(event(EventKind.STOPPED)), decoded(1, 'b'), decoded(0, 'a')],
      ['0@0:a', '1@1:b', 'stop', 'over']],
    ['an engine that ran out of memory ends the run at its section',
      [framed(0), framed(1), (o) => {
        o.events(0, [event(EventKind.STOPPED, 'out of memory')]);
        o.decoded(0);
      }, decoded(1, 'b')],
      ['0@0:out of memory', 'over']],
    ['a section dropped before it was framed leaves no gap',
      [(o) => o.begin(2, 0), (o) => o.drop(), framed(1), decoded(0, 'a'), (o) => o.framingEnded()],
      ['0@1:a', 'over']],
    ['an empty run is over once the framing ends', [(o) => o.framingEnded()], ['over']],
  ];
  for (const [what, steps, want] of cases) test(what, () => assert.deepEqual(run(steps), want));

  test('decoded() gives the size of the text that no longer waits', () => {
    const o = new InFileOrder(() => {});
    o.begin(0, 42);
    o.complete();
    assert.equal(o.decoded(0), 42);
    assert.equal(o.decoded(7), 0);
  });
});
