// The timeline's buckets: the finest size that fits the span in at most
// MAX_BUCKETS bars, each entry in its bar, those outside the span left out.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {buckets, MAX_BUCKETS, spanWithin} from '../../web/src/page/story/timeline.js';

const HOUR = 3600;
const DAY = 86400;
const T0 = Date.UTC(2025, 0, 5) / 1000;

describe('the timeline\'s buckets', () => {
  const cases = [
    // [what, span in seconds, unit, seconds a bucket]
    ['a minute', 60, 'minute', 60],
    ['two hours less a second', 2 * HOUR - 1, 'minute', 60],
    ['two hours', 2 * HOUR, 'minute', 2 * 60],
    ['a day', DAY, 'minute', 15 * 60],
    ['a bar of four days', 4 * DAY, 'hour', HOUR],
    ['a bar of a week', 7 * DAY, 'hour', 2 * HOUR],
    ['a bar of a fortnight', 14 * DAY, 'hour', 3 * HOUR],
    ['sixty days', 60 * DAY - 1, 'hour', 12 * HOUR],
    ['a year', 365 * DAY, 'day', 4 * DAY],
  ];
  for (const [what, span, unit, size] of cases) {
    test(what, () => {
      const times = Float64Array.from([T0, T0 + span / 2, T0 + span, T0 - 1, T0 + span + 1, NaN]);
      const got = buckets([{times, kinds: Uint8Array.from([0, 1, 2, 3, 4, 5])}], T0, T0 + span);
      assert.equal(got.unit, unit);
      assert.equal(got.size, size);
      const n = got.counts[0].length;
      assert.ok(n <= MAX_BUCKETS + 1, `${n} buckets`);
      assert.ok(got.start <= T0 && got.start + n * size > T0 + span);
      // The three in the span, each of its severity; none outside it.
      assert.deepEqual(got.counts.map((c) => c.reduce((a, b) => a + b, 0)), [1, 1, 1, 0, 0, 0]);
      assert.equal(got.counts[0][0], 1);
      assert.equal(got.counts[2][n - 1], 1);
    });
  }
});

describe('the span of the entries within a range', () => {
  const orders = [{times: Float64Array.from([5, 9, NaN])}, {times: Float64Array.from([2, 12])}, {times: new Float64Array(0)}];
  const cases = [[[0, 100], [2, 12]], [[3, 10], [5, 9]], [[9, 9], [9, 9]], [[6, 8], null], [[13, 20], null]];
  for (const [[from, to], want] of cases) {
    test(`${from} to ${to}`, () => {
      assert.deepEqual(spanWithin(orders, from, to), want);
    });
  }
});
