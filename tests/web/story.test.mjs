// The story's file-level rules as the page asks them of an engine: the
// engines' orders merged into one (by time, ties in file order, untimed
// last), the clock and the facts chosen from what every engine found, the
// query's bounds read, and the text-or-binary rule; times as the engines
// count them, and back.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {newEngine} from './engine_loader.mjs';
import {timeText} from '../../web/src/page/story/story.js';
import {ENGINE_MODE, Mode, Op} from '../../web/src/shared/protocol.js';
import {KeptContent} from '../../web/src/worker/kept_content.js';
import {groupCount, packGroups, shapeOf} from '../../web/src/shared/message_groups.js';

// A decoding engine with nothing in it: the rules need no section.
async function rules() {
  const e = await newEngine();
  const handle = e._rifcat_open(0, 0, -1, ENGINE_MODE[Mode.DECODE]);
  const kept = new KeptContent(e, () => handle, null);
  return {kept, ask: (op, args) => kept.handle({op, args}).result};
}

const order = (times, sections) => ({times: Float64Array.from(times), sections: Int32Array.from(sections)});
const merged = (ask, orders) => {
  const sizes = orders.map((o) => o.times.length);
  const times = Float64Array.from(orders.flatMap((o) => [...o.times]));
  const sections = Int32Array.from(orders.flatMap((o) => [...o.sections]));
  const {engine, place} = ask(Op.STORY_MERGE, {sizes, times, sections});
  return [...engine].map((e, k) => `${e}.${place[k]}`);
};

describe('the story\'s merged order', () => {
  test('by time, ties by section, entries with no time last by section', async () => {
    const {ask} = await rules();
    assert.deepEqual(merged(ask, [
      order([5, 7, 7, NaN, NaN], [2, 2, 4, 2, 4]),
      order([1, 7, NaN], [3, 3, 3]),
      order([], []),
    ]), ['1.0', '0.0', '0.1', '1.1', '0.2', '0.3', '1.2', '0.4']);
  });

  test('any spread over engines gives the order of all the entries sorted at once', async () => {
    const {ask} = await rules();
    // Engines whose sections interleave in time, with ties across engines
    // and within a section, and untimed entries.
    let seed = 7;
    const random = (n) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return (seed >>> 16) % n;
    };
    const key = (x) => (Number.isNaN(x.t) ? Infinity : x.t);
    for (let round = 0; round < 50; round++) {
      const engines = 1 + random(4);
      const orders = [];
      const all = [];
      for (let e = 0; e < engines; e++) {
        const entries = [];
        for (let j = random(12); j > 0; j--) {
          entries.push({t: random(5) === 0 ? NaN : random(6), s: e + engines * random(3)});
        }
        // An engine's order: by time, ties by section (stable, as its lines
        // come), untimed last.
        entries.sort((x, y) => key(x) - key(y) || x.s - y.s);
        entries.forEach((x, p) => all.push({...x, e, p}));
        orders.push(order(entries.map((x) => x.t), entries.map((x) => x.s)));
      }
      all.sort((x, y) => key(x) - key(y) || x.s - y.s || x.p - y.p);
      assert.deepEqual(merged(ask, orders), all.map(({e, p}) => `${e}.${p}`), `round ${round}`);
    }
  });
});

describe('messages grouped, the engines\' groups put together', () => {
  // Group k of a part: [shape, count, severities, first, last].
  const part = (groups) => packGroups(groups.map((g) => g[0]), groups.map((g) => g[1]), groups.map((g) => g[2]),
      groups.map((g) => g[3]), groups.map((g) => g[4]));
  const rowsOf = (groups) => Array.from({length: groupCount(groups)}, (_, k) =>
    [shapeOf(groups, k), groups.counts[k], groups.severities[k], groups.first[k], groups.last[k]]);

  test('a shape\'s counts added, severities joined, span widened; most first, then earliest', async () => {
    const {ask} = await rules();
    const merged = ask(Op.GROUPS_MERGE, {parts: [
      part([['login failure for user *', 2, 0b10, 50, 60], ['ether* link down', 1, 0b1000, 5, 5],
        ['no time *', 1, 0b1000, NaN, NaN]]),
      part([]),
      part([['ether* link down', 2, 0b100, 1, 9], ['login failure for user *', 1, 0b1, NaN, NaN],
        ['fan * slow', 1, 0b100, 2, 2], ['', 1, 0b100000, 7, 7]]),
    ]});
    assert.deepEqual(rowsOf(merged), [
      ['ether* link down', 3, 0b1100, 1, 9],
      ['login failure for user *', 3, 0b11, 50, 60],
      ['fan * slow', 1, 0b100, 2, 2],
      ['', 1, 0b100000, 7, 7],
      ['no time *', 1, 0b1000, NaN, NaN],
    ]);
  });
});

describe('the clock and the facts, chosen from every engine\'s', () => {
  const lines = (date, time, exportHeader) => ({date, time, exportHeader});
  const cases = [
    {what: 'the first section in file order with a date and a time', said: [
      {section: 9, lines: lines([2025, 1, 2, 0, 0, 0], [0, 0, 0, 0, 30, 0], null)},
      {section: 3, lines: lines(null, null, [2024, 5, 6, 7, 8, 9])},
      {section: 5, lines: lines([2023, 1, 1, 0, 0, 0], [0, 0, 0, 1, 2, 3], null)},
    ], clock: '2023-01-01T01:02:03'},
    {what: 'else the first export header', said: [
      {section: 9, lines: lines([2025, 1, 2, 0, 0, 0], null, null)},
      {section: 4, lines: lines(null, null, [2024, 5, 6, 7, 8, 9])},
      {section: 3, lines: lines(null, [0, 0, 0, 1, 0, 0], [2022, 1, 1, 0, 0, 0])},
    ], clock: '2022-01-01T00:00:00'},
    {what: 'else none', said: [{section: 1, lines: lines([2025, 1, 2, 0, 0, 0], null, null)}], clock: null},
    {what: 'nothing said', said: [], clock: null},
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const {ask} = await rules();
      const {clock, text} = ask(Op.STORY_CHOOSE_CLOCK, {said: c.said});
      assert.equal(text, c.clock);
      assert.equal(clock === null, c.clock === null);
    });
  }

  test('each key\'s first in file order, in the order of the keys', async () => {
    const {ask} = await rules();
    const facts = [
      {section: 4, key: 'version', line: 1},
      {section: 2, key: 'uptime', line: 9},
      {section: 2, key: 'version', line: 3},
      {section: 2, key: 'version', line: 2},
      {section: 1, key: 'board-name', line: 5},
    ];
    assert.deepEqual(ask(Op.STORY_CHOOSE_FACTS, {facts}), [3, 4, 1]);
    assert.throws(() => ask(Op.STORY_CHOOSE_FACTS, {facts: [{section: 1, key: 'colour', line: 1}]}), /no fact/);
  });
});

describe('times and the text-or-binary rule, the engine\'s', () => {
  test('a query\'s bounds are the engines\' seconds, and back', async () => {
    const {kept} = await rules();
    for (const t of ['1970-01-01T00:00:00', '2024-02-29T23:59:59', '0001-01-01T00:00:00', '9999-12-31T12:00:00']) {
      assert.equal(timeText(kept.story.secondsOf(t, 'From')), t);
    }
    assert.equal(kept.story.secondsOf('1970-01-02T00:00:01', 'From'), 86401);
    // From takes the first second a bound covers, To the last.
    for (const [text, from, to] of [['2025-01-05', '2025-01-05T00:00:00', '2025-01-05T23:59:59'],
      ['jan/05/2025 09:00', '2025-01-05T09:00:00', '2025-01-05T09:00:59'],
      [' 2024-02-29 23:59:59 ', '2024-02-29T23:59:59', '2024-02-29T23:59:59']]) {
      assert.equal(timeText(kept.story.secondsOf(text, 'From')), from, text);
      assert.equal(timeText(kept.story.secondsOf(text, 'To')), to, text);
    }
    assert.throws(() => kept.story.secondsOf('2023-02-29', 'To'), /^Error: To "2023-02-29" is not a time\. Write a date/);
    assert.equal(timeText(NaN), null);
  });

  test('text, invalid UTF-8 and zero bytes', async () => {
    const {kept} = await rules();
    const bytes = (...v) => new Uint8Array(v);
    const text = (s) => new TextEncoder().encode(s);
    assert.equal(kept.bytesLookBinary(text('plain text\n')), false);
    assert.equal(kept.bytesLookBinary(text('caf\u00e9 \u20ac')), false);
    assert.equal(kept.bytesLookBinary(bytes(0x61, 0x00, 0x62)), true);
    assert.equal(kept.bytesLookBinary(bytes(0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xff)), false);
    assert.equal(kept.bytesLookBinary(bytes(0x61, 0xff, 0x62, 0xfe, 0x63)), true);
  });
});
