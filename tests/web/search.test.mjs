// The search over a file's sections, against engines that answer as the
// tests say: every engine asked once to count its own sections' hits, the
// sections not held counted, the offsets of a hit and of the hits in sight
// asked for a window at a time, a newer search ending the one that runs,
// and an engine that fails putting the search into words rather than
// leaving it running.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {FIRST_HITS, Search, WINDOW} from '../../web/src/page/search/search.js';
import {Op} from '../../web/src/shared/protocol.js';

const section = (position, engine, {size = 10, error = null, notHeld = false, released = false} = {}) =>
  ({position, engine, key: position * 10, size, error, notHeld, released});

// Content whose engines answer a search with `answer(engine, keys)`, after
// `delay` ms, and a section's hits from `offsets(key)`, each section's hits;
// what they were asked is recorded.
function content(answer, delay = 0, offsets = () => []) {
  const asked = [];
  const windows = [];
  return {
    asked,
    windows,
    of: async (s, op, {skip, from, cap}) => {
      assert.equal(op, Op.HITS);
      windows.push({key: s.key, skip, from, cap});
      const all = offsets(s.key);
      const kept = all.map((offset, n) => ({offset, n})).filter(({offset, n}) => n >= skip && offset >= from)
          .slice(0, cap);
      return {first: kept.length ? kept[0].n : all.length, offsets: Uint32Array.from(kept, (h) => h.offset)};
    },
    ask: (engine, op, {keys, cap}, signal) => {
      assert.equal(op, Op.SEARCH);
      asked.push({engine, keys, cap, signal});
      return new Promise((resolve, reject) => setTimeout(() => {
        try {
          resolve(answer(engine, keys));
        } catch (error) {
          reject(error);
        }
      }, delay));
    },
  };
}

describe('Search', () => {
  test('each engine counts the hits of its own sections, in file order', async () => {
    const sections = [section(1, 1), section(2, 0), section(3, 1), section(4, 0, {error: 'x'}),
      section(5, -1, {notHeld: true}), section(6, -1, {released: true}), section(7, 0, {size: 0})];
    // Engine 1 answers first, with hits in sections 1 and 3.
    const engines = content((engine, keys) => ({counts: keys.map((k) => (k === 20 ? 0 : k / 10)),
      offsets: keys.map((k) => Uint32Array.from({length: k === 20 ? 0 : k / 10}, (_, n) => n * 5 + k))}));
    const search = new Search(/** @type {any} */ (engines));
    let progress = 0;
    assert.equal(await search.run(sections, 'ab', false, () => progress++), true);
    // The counts, with the first few offsets: no more are asked for until
    // a hit is gone to.
    assert.deepEqual(engines.asked.map(({engine, keys, cap}) => [engine, keys, cap]).sort(),
        [[0, [20], FIRST_HITS], [1, [10, 30], FIRST_HITS]]);
    assert.deepEqual([0, 1, 2].map((i) => [...search.offsetsOf(i)]), [[10], [], [30, 35, 40]]);
    assert.deepEqual(await search.hitAt(2), {i: 2, offset: 35});
    assert.equal(progress, 2);
    assert.equal(search.total, 4);
    assert.equal(search.skipped, 2);
    assert.deepEqual(search.perSection(7), [1, 0, 3, 0, 0, 0, 0]);
    assert.deepEqual([1, 2, 3, 7].map((i) => search.firstFrom(i)), [1, 1, 0, 0]);
    assert.equal(search.running, false);
    assert.equal(engines.windows.length, 0);
  });

  test('every hit can be gone to, its window asked for once a window', async () => {
    // Three sections of 1, 0 and 2.5 windows of hits, every fifth byte.
    const counts = {10: 1, 20: 0, 30: WINDOW * 2 + WINDOW / 2};
    const offsets = (key) => Array.from({length: counts[key]}, (_, n) => n * 5 + key);
    const engines = content((engine, keys) => ({counts: keys.map((k) => counts[k]), offsets: keys.map(() => new Uint32Array(0))}), 0, offsets);
    const search = new Search(/** @type {any} */ (engines));
    await search.run([section(1, 0), section(2, 1), section(3, 1)], 'x', true, () => {});
    const total = 1 + counts[30];
    assert.equal(search.total, total);
    const cases = [[0, 0, 10], [1, 2, 30], [WINDOW, 2, (WINDOW - 1) * 5 + 30], [WINDOW + 1, 2, WINDOW * 5 + 30],
      [total - 1, 2, (counts[30] - 1) * 5 + 30], [total, null, null], [-1, null, null]];
    for (const [k, i, offset] of cases) {
      assert.deepEqual(await search.hitAt(k), i === null ? null : {i, offset}, `hit ${k}`);
    }
    // Walking on within the window at hand asks nothing more.
    const asked = engines.windows.length;
    for (let k = total - 50; k < total; k++) await search.hitAt(k);
    assert.equal(engines.windows.length, asked);
    assert.deepEqual(engines.windows.map((w) => [w.key, w.skip, w.from]), [[10, 0, 0], [30, 0, 0],
      [30, WINDOW, 0], [30, 2 * WINDOW, 0]]);
  });

  test('the hits in sight are asked for once, from where the rows begin', async () => {
    const offsets = () => Array.from({length: 3 * WINDOW}, (_, n) => n * 2);
    const engines = content((engine, keys) => ({counts: keys.map(() => 3 * WINDOW), offsets: keys.map(() => new Uint32Array(0))}), 0, offsets);
    const search = new Search(/** @type {any} */ (engines));
    await search.run([section(1, 0)], 'x', true, () => {});
    assert.equal(await search.cover(0, 1000, 1200), true);
    assert.deepEqual([...search.offsetsOf(0)].slice(0, 2), [1000, 1002]);
    assert.equal(await search.cover(0, 1100, 1300), false, 'at hand');
    assert.equal(await search.cover(0, 500, 600), true, 'before the window');
    // More in sight than a window holds: as many as there can be.
    assert.equal(await search.cover(0, 500, 500 + 4 * WINDOW), true);
    assert.equal(search.offsetsOf(0).length, 3 * WINDOW - 250, 'every hit from 500 on');
    assert.equal(await search.cover(0, 501 + 2 * WINDOW, 502 + 2 * WINDOW), false, 'at hand');
    assert.equal(await search.cover(1, 0, 10), false, 'no hits there');
  });

  test('a newer search ends the one that runs, and its answers are not kept', async () => {
    const engines = content(() => ({counts: [1], offsets: [Uint32Array.of(0)]}), 5);
    const search = new Search(/** @type {any} */ (engines));
    const first = search.run([section(1, 0)], 'old', false, () => {});
    const second = search.run([section(1, 0)], 'new', false, () => {});
    assert.equal(engines.asked[0].signal.aborted, true);
    assert.equal(await first, false);
    assert.equal(await second, true);
    assert.equal(search.query, 'new');
    assert.equal(search.total, 1);
  });

  test('an engine that cannot search ends the search with its words', async () => {
    const engines = content((engine) => {
      if (engine === 1) throw new Error('The decoder stopped: RuntimeError: unreachable.');
      return {counts: [2], offsets: [Uint32Array.of(0, 4)]};
    });
    const search = new Search(/** @type {any} */ (engines));
    assert.equal(await search.run([section(1, 0), section(2, 1)], 'ab', false, () => {}), false);
    assert.equal(search.running, false);
    assert.equal(search.failure, 'The decoder stopped: RuntimeError: unreachable.');
    search.clear();
    assert.equal(search.failure, null);
  });
});
