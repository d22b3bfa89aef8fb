// The page's side of the story: the engines' orders merged into one (by
// time, ties in file order, untimed last), and times as the engines count
// them.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {merge, secondsOf, timeText} from '../../web/src/page/story.js';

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

  test('times are the engines\' seconds, and back', () => {
    for (const t of ['1970-01-01T00:00:00', '2024-02-29T23:59:59', '0001-01-01T00:00:00', '9999-12-31T12:00:00']) {
      assert.equal(timeText(secondsOf(t)), t);
    }
    assert.equal(secondsOf('1970-01-02T00:00:01'), 86401);
    assert.ok(Number.isNaN(secondsOf('2024-02-29 23:59:59')));
    assert.equal(timeText(NaN), null);
  });
});
