// The page's side of the story: the engines' orders merged into one (by
// time, ties in file order, untimed last), and times as the engines count
// them.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {latestOf, merge, secondsOf, timeText} from '../../web/src/page/story.js';

describe('the story\'s merged order', () => {
  test('by time, ties by section, entries with no time last by section', () => {
    const order = (times, sections) => ({times: Float64Array.from(times), sections: Int32Array.from(sections)});
    const {engine, place} = merge([
      order([5, 7, 7, NaN, NaN], [2, 2, 4, 2, 4]),
      order([1, 7, NaN], [3, 3, 3]),
      order([], []),
    ]);
    assert.deepEqual([...engine].map((e, k) => `${e}.${place[k]}`),
        ['1.0', '0.0', '0.1', '1.1', '0.2', '0.3', '1.2', '0.4']);
  });

  test('the latest entries, found without the merge, are the merged order\'s last with a time', () => {
    // Engines whose sections interleave in time, with ties across engines
    // and within a section, and untimed entries, some of them matched.
    let seed = 7;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return (seed >>> 16) % n;
    };
    for (let round = 0; round < 50; round++) {
      const engines = 1 + random(4);
      const orders = [];
      for (let e = 0; e < engines; e++) {
        const entries = [];
        for (let j = random(12); j > 0; j--) {
          entries.push({t: random(5) === 0 ? NaN : random(6), s: e + engines * random(3)});
        }
        // An engine's order: by time, ties by section (stable, as its lines
        // come), untimed last.
        const key = (x) => (Number.isNaN(x.t) ? Infinity : x.t);
        entries.sort((x, y) => key(x) - key(y) || x.s - y.s);
        orders.push({times: Float64Array.from(entries, (x) => x.t), sections: Int32Array.from(entries, (x) => x.s)});
      }
      const matched = round % 2 ? null : orders.map((o) => Uint32Array.from(
          [...o.times.keys()].filter(() => random(3) > 0)));
      const {engine, place} = merge(orders);
      const all = [...engine].map((e, k) => ({e, p: place[k]}))
          .filter(({e, p}) => (matched ? matched[e].includes(p) : true) && !Number.isNaN(orders[e].times[p]));
      for (const count of [0, 1, 3, 100]) {
        const got = latestOf(orders, matched, count);
        const want = all.slice(Math.max(0, all.length - count));
        assert.deepEqual([...got.engines].map((e, j) => `${e}.${got.places[j]}`), want.map(({e, p}) => `${e}.${p}`),
            `round ${round}, count ${count}`);
      }
    }
  });

  test('times are the engines\' seconds, and back', () => {
    for (const t of ['1970-01-01T00:00:00', '2024-02-29T23:59:59', '0001-01-01T00:00:00', '9999-12-31T12:00:00']) {
      assert.equal(timeText(secondsOf(t)), t);
    }
    assert.equal(secondsOf('1970-01-02T00:00:01'), 86401);
    assert.ok(Number.isNaN(secondsOf('2024-02-29 23:59:59')));
    assert.equal(timeText(NaN), null);
  });
});
