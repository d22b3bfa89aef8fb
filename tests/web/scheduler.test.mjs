// The one animation-frame scheduler: work asked for by name runs once in
// the next frame, in the order first asked.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {Scheduler} from '../../web/src/page/dom/scheduler.js';

describe('Scheduler', () => {
  test('runs each name once a frame, the latest work for it, in the order first asked', () => {
    const frames = [];
    const scheduler = new Scheduler((run) => frames.push(run));
    const ran = [];
    scheduler.schedule('list', () => ran.push('list 1'));
    scheduler.schedule('bar', () => ran.push('bar'));
    scheduler.schedule('list', () => ran.push('list 2'));
    assert.equal(frames.length, 1);
    frames.shift()();
    assert.deepEqual(ran, ['list 2', 'bar']);
    scheduler.schedule('bar', () => scheduler.schedule('bar', () => ran.push('next frame')));
    frames.shift()();
    assert.equal(frames.length, 1);
    frames.shift()();
    assert.deepEqual(ran.at(-1), 'next frame');
  });
});
