// The comparison of two files once both are decoded: each row's status from
// the sections and from what the engines answer, the names in the saved
// diff, and what is said for pairs that have no line diff.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {CompareSession, NOT_COMPUTED, whyText} from '../../web/src/page/compare/compare_session.js';
import {Op} from '../../web/src/shared/protocol.js';

const bytes = (text) => new TextEncoder().encode(text);

// A section as the model has it; `header` its name's bytes as the report's
// header line has them.
function section(position, name, {size = 1, error = null, notHeld = false, header = null} = {}) {
  return {position, name, header: header || (name === null ? null : bytes(`== SECTION ${name}\n`)),
    size, error, line: error ? bytes(`Error decoding RIF section: ${error}\n`) : null, notHeld,
    engine: notHeld ? -1 : 0, key: position};
}

// A side whose engine answers compare() with `answers[key]` (a PairResult,
// null, or a function of the other side's bytes).
function side(fileName, sections, answers = {}) {
  const answer = (s, other) => {
    const given = answers[s.key];
    return typeof given === 'function' ? given(other) : given ?? null;
  };
  const read = (s) => bytes(`content of ${s.key}`);
  const content = {
    read: async (s) => read(s),
    // The questions, by their names, asked of an engine or of a section.
    ask: async (engine, op, args) => content[op](engine, args),
    of: async (s, op, args) => content[op](s, args),
    [Op.READ_MANY]: async (engine, {keys}) => keys.map((key) => read({key})),
    [Op.COMPARE]: async (s, {other}) => answer(s, other),
    [Op.COMPARE_MANY]: async (engine, {keys, others}) => keys.map((key, k) => answer({key}, others[k])),
    [Op.UNIFIED]: async (s, {kind, from, to}) => bytes(`${kind} ${from} ${to}\n`),
    // Every pair's records change, said by name.
    [Op.RECORD_CHANGES]: async (s, {name}) => ({changes: [{kind: 'added'}], text: `Records of ${name}: 1\n  added x\n`}),
  };
  return {model: {fileName, sections}, content};
}

const pair = (result) => ({binary: false, identical: false, complete: true, removed: 0, added: 0, first: 1,
  runs: null, sizes: [1, 1], ...result});

describe('CompareSession', () => {
  test('each row\'s status, from the sections and from the engines', async () => {
    const a = side('a.rif', [
      section(1, 'same'), section(2, 'changed'), section(3, 'binary'), section(4, 'too different'),
      section(5, 'no memory'), section(6, 'fails in B'), section(7, 'too large', {notHeld: true, size: 9}),
      section(8, 'empty', {size: 0}), section(9, 'only in A'),
    ], {
      1: pair({identical: true}),
      2: pair({removed: 2, added: 3}),
      3: pair({binary: true}),
      4: pair({complete: false, first: 7}),
      5: null,
    });
    const b = side('b.rif', [
      section(1, 'same'), section(2, 'changed'), section(3, 'binary'), section(4, 'too different'),
      section(5, 'no memory'), section(6, 'fails in B', {error: 'zlib: invalid checksum'}),
      section(7, 'too large'), section(8, 'empty', {size: 0}), section(9, 'only in B'),
    ]);
    const session = new CompareSession(/** @type {any} */ (a), /** @type {any} */ (b));
    let progress = 0;
    await session.run(() => progress++);
    assert.equal(session.done, true);
    assert.ok(progress > 1);
    assert.deepEqual(session.rows.map((r) => [r.a, r.b, r.status, r.added, r.removed]), [
      [1, 1, 'same', 0, 0], [2, 2, 'changed', 3, 2], [3, 3, 'changed', 0, 0], [4, 4, 'changed', 0, 0],
      [5, 5, 'not-compared', 0, 0], [6, 6, 'failed', 0, 0], [7, 7, 'not-compared', 0, 0], [8, 8, 'same', 0, 0],
      [9, 0, 'only-a', 0, 0], [0, 9, 'only-b', 0, 0],
    ]);
    assert.deepEqual(session.rows.map((r) => r.why?.kind ?? null), [null, null, 'binary', 'not-computed',
      'no-memory', null, 'too-large', null, null, null]);
    assert.match(whyText(session.rows[6].why, session.rows[6]), /larger than the page holds \(9 and 1 bytes\)/);
    assert.deepEqual(session.counts(),
        {'same': 2, 'changed': 3, 'not-compared': 2, 'only-a': 1, 'only-b': 1, 'failed': 1});

    const saved = Buffer.concat((await session.unified('a.rif', 'b.rif')).map((p) => Buffer.from(p)))
        .toString();
    assert.deepEqual(saved.split('\n'), [
      'pair a.rif: changed b.rif: changed',
      'Binary content differs: a.rif: binary (1 bytes) and b.rif: binary (1 bytes)',
      NOT_COMPUTED + ' a.rif: too different (1 bytes) and b.rif: too different (1 bytes); ' +
        'the first line that differs is line 7',
      'Not compared: an engine had not the memory. a.rif: no memory (1 bytes) and b.rif: no memory (1 bytes)',
      'Failed in b.rif: Error decoding RIF section: zlib: invalid checksum',
      'Not compared: a side is larger than the page holds (9 and 1 bytes). a.rif: too large (9 bytes) and ' +
        'b.rif: too large (1 bytes)',
      'removed a.rif: only in A /dev/null',
      'added /dev/null b.rif: only in B',
      // After the line diffs, the changes by record of the pairs that changed and are compared.
      'Records of changed: 1',
      '  added x',
      'Records of too different: 1',
      '  added x',
      '',
    ]);
  });

  test('names match by their bytes, and a repeated name by its occurrence', async () => {
    // Two names that read alike once their invalid bytes are replaced.
    const odd = (byte) => Uint8Array.from([...bytes('== SECTION x'), byte, 10]);
    const a = side('a', [section(1, 'r'), section(2, 'x\uFFFD', {header: odd(0xff)}), section(3, 'r')],
        {1: pair({identical: true}), 3: pair({identical: true})});
    const b = side('b', [section(1, 'x\uFFFD', {header: odd(0xfe)}), section(2, 'r'), section(3, 'r'),
      section(4, 'r')]);
    const session = new CompareSession(/** @type {any} */ (a), /** @type {any} */ (b));
    await session.run(() => {});
    assert.deepEqual(session.rows.map((r) => [r.a, r.b, r.status]),
        [[0, 1, 'only-b'], [1, 2, 'same'], [2, 0, 'only-a'], [3, 3, 'same'], [0, 4, 'only-b']]);
    assert.deepEqual(session.rows.map((r) => session.nameOf(r)), ['x\uFFFD', 'r', 'x\uFFFD', 'r #2', 'r #3']);
  });

  test('B\'s content is read from the engines that keep it, and reaches A\'s compare in row order', async () => {
    // A's sections on engine 0; B's spread over three engines.
    const a = side('a.rif', [1, 2, 3, 4, 5].map((p) => section(p, `s${p}`)));
    const b = side('b.rif', [1, 2, 3, 4, 5].map((p) => ({...section(p, `s${p}`), engine: p % 3})));
    const reads = [];
    b.content[Op.READ_MANY] = async (engine, {keys}) => {
      reads.push([engine, keys]);
      return keys.map((key) => bytes(`B's ${key}`));
    };
    const compared = [];
    a.content[Op.COMPARE_MANY] = async (engine, {keys, others}) => {
      compared.push([engine, keys, others.map((o) => new TextDecoder().decode(o))]);
      return keys.map(() => pair({identical: true}));
    };
    const session = new CompareSession(/** @type {any} */ (a), /** @type {any} */ (b));
    await session.run(() => {});
    assert.deepEqual(reads.sort(), [[0, [3]], [1, [1, 4]], [2, [2, 5]]]);
    assert.deepEqual(compared, [[0, [1, 2, 3, 4, 5], ['B\'s 1', 'B\'s 2', 'B\'s 3', 'B\'s 4', 'B\'s 5']]]);
    assert.ok(session.rows.every((r) => r.status === 'same'));
  });

  test('a pair whose engines could not be asked is not compared, and says why', async () => {
    const a = side('a.rif', [section(1, 'x'), section(2, 'y')]);
    a.content[Op.COMPARE_MANY] = async () => {
      throw new Error('The decoder stopped: RuntimeError: unreachable.');
    };
    const b = side('b.rif', [section(1, 'x'), section(2, 'y')]);
    const session = new CompareSession(/** @type {any} */ (a), /** @type {any} */ (b));
    await session.run(() => {});
    assert.equal(session.done, true);
    assert.deepEqual(session.rows.map((r) => [r.status, whyText(r.why, r)]), [
      ['not-compared', 'Not compared: The decoder stopped: RuntimeError: unreachable.'],
      ['not-compared', 'Not compared: The decoder stopped: RuntimeError: unreachable.'],
    ]);
  });

  test('a section in one file only that is not held is said in Save diff, not dropped', async () => {
    const a = side('a.rif', [section(1, 'huge', {notHeld: true, size: 9}), section(2, 'small')]);
    const b = side('b.rif', []);
    const session = new CompareSession(/** @type {any} */ (a), /** @type {any} */ (b));
    await session.run(() => {});
    const saved = Buffer.concat((await session.unified('a.rif', 'b.rif')).map((p) => Buffer.from(p)))
        .toString();
    assert.equal(saved, 'Only in a.rif, not held: huge (9 bytes)\nremoved a.rif: small /dev/null\n');
  });
});
