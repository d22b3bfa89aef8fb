// The search over a file's sections, against engines that answer as the
// tests say: every engine asked once for its own sections, the hits kept in
// file order up to the cap, the sections not held counted, a newer search
// ending the one that runs, and an engine that fails putting the search
// into words rather than leaving it running.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {HIT_CAP, Search} from '../../web/src/page/search.js';

const section = (position, engine, {size = 10, error = null, notHeld = false, released = false} = {}) =>
  ({position, engine, key: position * 10, size, error, notHeld, released});

// Content whose engines answer search() with `answer(engine, keys)`, after
// `delay` ms; what they were asked is recorded.
function content(answer, delay = 0) {
  const asked = [];
  return {
    asked,
    search: (engine, sections, pattern, exact, cap, signal) => {
      asked.push({engine, keys: sections.map((s) => s.key), cap, signal});
      return new Promise((resolve, reject) => setTimeout(() => {
        try {
          resolve(answer(engine, sections.map((s) => s.key)));
        } catch (error) {
          reject(error);
        }
      }, delay));
    },
  };
}

describe('Search', () => {
  test('each engine searches its own sections; the hits are kept in file order', async () => {
    const sections = [section(1, 1), section(2, 0), section(3, 1), section(4, 0, {error: 'x'}),
      section(5, -1, {notHeld: true}), section(6, -1, {released: true}), section(7, 0, {size: 0})];
    // Engine 1 answers first, with hits in sections 1 and 3.
    const engines = content((engine, keys) => ({
      counts: keys.map((k) => (k === 20 ? 0 : k / 10)),
      offsets: keys.map((k) => Uint32Array.from({length: k === 20 ? 0 : k / 10}, (_, i) => i * 5 + k)),
    }));
    const search = new Search(/** @type {any} */ (engines));
    let progress = 0;
    assert.equal(await search.run(sections, 'ab', false, () => progress++), true);
    assert.deepEqual(engines.asked.map(({engine, keys, cap}) => [engine, keys, cap]).sort(),
        [[0, [20], HIT_CAP], [1, [10, 30], HIT_CAP]]);
    assert.equal(progress, 2);
    assert.equal(search.total, 4);
    assert.equal(search.skipped, 2);
    assert.deepEqual(search.hitSections, [0, 2, 2, 2]);
    assert.deepEqual(search.hitOffsets, [10, 30, 35, 40]);
    assert.deepEqual(search.perSection(7), [1, 0, 3, 0, 0, 0, 0]);
    assert.equal(search.firstFrom(1), 1);
    assert.equal(search.running, false);
  });

  test('no more hits than the cap are kept, and the counts go on', async () => {
    const many = HIT_CAP + 5;
    const engines = content((engine, keys) => ({counts: keys.map(() => many),
      offsets: keys.map(() => Uint32Array.from({length: HIT_CAP}, (_, i) => i))}));
    const search = new Search(/** @type {any} */ (engines));
    await search.run([section(1, 0), section(2, 0)], 'x', true, () => {});
    assert.equal(search.total, many * 2);
    assert.equal(search.kept, HIT_CAP);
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
