// Two files compared as data: which sections match, and the unified diff
// of a pair, checked against diff -u and patch.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {describe, test} from 'node:test';

import {countStatuses, headerText, hunkHeader, hunksOf, layoutDiff, lineStarts, matchSections,
  unifiedDiff, wholeRuns} from '../../web/src/shared/comparison.js';

const bytes = (text) => new TextEncoder().encode(text);
const text = (bytes) => Buffer.from(bytes).toString('latin1');

// A shortest edit script by the textbook table, for texts of a few lines:
// the runs the engine would send (kind, lines; 0 same, 1 removed, 2 added).
function plainRuns(a, b) {
  const split = (t) => {
    const starts = lineStarts(bytes(t));
    const whole = bytes(t);
    return starts.slice(0, -1).map((s, k) => Buffer.from(whole.subarray(s, starts[k + 1])).toString());
  };
  const x = split(a);
  const y = split(b);
  const table = Array.from({length: x.length + 1}, () => new Array(y.length + 1).fill(0));
  for (let i = x.length - 1; i >= 0; i--) {
    for (let j = y.length - 1; j >= 0; j--) {
      table[i][j] = x[i] === y[j] ? table[i + 1][j + 1] + 1 : Math.max(table[i + 1][j], table[i][j + 1]);
    }
  }
  const runs = [];
  const add = (kind) => {
    if (runs.length > 0 && runs[runs.length - 2] === kind) runs[runs.length - 1]++;
    else runs.push(kind, 1);
  };
  let i = 0;
  let j = 0;
  while (i < x.length || j < y.length) {
    if (i < x.length && j < y.length && x[i] === y[j]) {
      add(0);
      i++;
      j++;
    } else if (j < y.length && (i === x.length || table[i][j + 1] >= table[i + 1][j])) {
      add(2);
      j++;
    } else {
      add(1);
      i++;
    }
  }
  return Uint32Array.from(runs);
}

const dir = mkdtempSync(join(tmpdir(), 'rifcat-comparison-'));

// Applies `diff` to `a` with patch, and gives the result.
function patched(a, diff) {
  writeFileSync(join(dir, 'a'), a, 'latin1');
  writeFileSync(join(dir, 'diff'), diff, 'latin1');
  execFileSync('patch', ['-s', '-o', join(dir, 'out'), join(dir, 'a'), join(dir, 'diff')]);
  return readFileSync(join(dir, 'out'), 'latin1');
}

// diff -u's hunks, without its two header lines.
function gnuHunks(a, b) {
  writeFileSync(join(dir, 'a'), a, 'latin1');
  writeFileSync(join(dir, 'b'), b, 'latin1');
  try {
    execFileSync('diff', ['-u', join(dir, 'a'), join(dir, 'b')]);
    return '';
  } catch (e) {
    return e.stdout.toString('latin1').split('\n').slice(2).join('\n');
  }
}

describe('matchSections', () => {
  const cases = [
    {what: 'same names, same order', a: ['x', 'y'], b: ['x', 'y'],
      rows: [[1, 1], [2, 2]]},
    {what: 'a removed and an added section where they stood', a: ['x', 'gone', 'y'], b: ['x', 'y', 'new'],
      rows: [[1, 1], [2, 0], [3, 2], [0, 3]]},
    {what: 'a renamed section is only in A and only in B', a: ['x', 'old', 'z'], b: ['x', 'new', 'z'],
      rows: [[1, 1], [2, 0], [0, 2], [3, 3]]},
    {what: 'repeated names by occurrence', a: ['r', 'r', 'r'], b: ['r', 'q', 'r'],
      rows: [[1, 1], [0, 2], [2, 3], [3, 0]], occurrences: [1, 1, 2, 3]},
    {what: 'more of a name in B than in A', a: ['r', 'x'], b: ['r', 'r', 'x', 'r'],
      rows: [[1, 1], [0, 2], [2, 3], [0, 4]], occurrences: [1, 2, 1, 3]},
    {what: 'sections that swapped places keep A\'s order', a: ['x', 'y', 'z'], b: ['z', 'y', 'x'],
      rows: [[1, 3], [2, 2], [3, 1]]},
    {what: 'names never read match one another', a: [null, 'x'], b: [null, null],
      rows: [[1, 1], [2, 0], [0, 2]]},
    {what: 'empty files', a: [], b: ['x'], rows: [[0, 1]]},
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const rows = await matchSections(c.a, c.b);
      assert.deepEqual(rows.map((r) => [r.a, r.b]), c.rows);
      if (c.occurrences) assert.deepEqual(rows.map((r) => r.occurrence), c.occurrences);
    });
  }
});

describe('unified diff', () => {
  const cases = [
    {what: 'one line changed in the middle', a: 'a\nb\nc\nd\ne\nf\ng\nh\ni\n', b: 'a\nb\nc\nd\nE\nf\ng\nh\ni\n'},
    {what: 'changes far apart make two hunks', a: '1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n',
      b: 'one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\ntwelve\n'},
    {what: 'changes six lines apart share a hunk', a: '1\n2\n3\n4\n5\n6\n7\n8\n', b: 'x\n2\n3\n4\n5\n6\n7\ny\n'},
    {what: 'changes seven lines apart do not', a: '1\n2\n3\n4\n5\n6\n7\n8\n9\n', b: 'x\n2\n3\n4\n5\n6\n7\n8\ny\n'},
    {what: 'lines added at the start', a: 'c\nd\n', b: 'a\nb\nc\nd\n'},
    {what: 'everything removed', a: 'a\nb\n', b: ''},
    {what: 'from nothing', a: '', b: 'a\n'},
    {what: 'one line each', a: 'a\n', b: 'b\n'},
    {what: 'the last line loses its line feed', a: 'a\nb\n', b: 'a\nb'},
    {what: 'the last lines differ, neither with a line feed', a: 'a\nb', b: 'a\nc'},
  ];
  for (const c of cases) {
    test(c.what + ': as diff -u, and patch gives B', () => {
      const hunks = hunksOf(plainRuns(c.a, c.b));
      const ours = text(unifiedDiff('A', 'B', bytes(c.a), bytes(c.b), hunks));
      const [head, ...body] = ours.split('\n');
      assert.equal(head, '--- A');
      assert.equal(body.slice(1).join('\n'), gnuHunks(c.a, c.b));
      assert.equal(patched(c.a, ours), c.b);
    });
  }

  test('random texts: patch turns A into B', () => {
    let seed = 11;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    const make = () => {
      let t = '';
      for (let n = next() % 30; n > 0; n--) t += 'abcde'[next() % 5] + '\n';
      return next() % 4 === 0 ? t + 'tail' : t;
    };
    for (let round = 0; round < 80; round++) {
      const a = make();
      const b = make();
      const runs = plainRuns(a, b);
      const hunks = hunksOf(runs);
      if (a === b) {
        assert.equal(hunks.length, 0);
        continue;
      }
      assert.equal(patched(a, text(unifiedDiff('A', 'B', bytes(a), bytes(b), hunks))), b, a + '|' + b);
    }
  });

  test('a side that is absent: the whole of the other, removed or added', () => {
    const a = 'x\ny\n';
    const removed = text(unifiedDiff('A: s', '/dev/null', bytes(a), bytes(''), hunksOf(wholeRuns(bytes(a), 1))));
    assert.equal(removed, '--- A: s\n+++ /dev/null\n@@ -1,2 +0,0 @@\n-x\n-y\n');
    const added = text(unifiedDiff('/dev/null', 'B: s', bytes(''), bytes(a), hunksOf(wholeRuns(bytes(a), 2))));
    assert.equal(added, '--- /dev/null\n+++ B: s\n@@ -0,0 +1,2 @@\n+x\n+y\n');
  });

  test('a header line stays one line, whatever the name holds', () => {
    assert.equal(headerText('a\nb\r\u0000\u202Ec'), 'a\\x0ab\\x0d\\x00\u202Ec');
    assert.equal(hunkHeader({a: 4, aCount: 1, b: 3, bCount: 0, ops: []}), '@@ -4 +2,0 @@');
  });
});

test('countStatuses counts the rows compared', () => {
  const rows = ['same', 'changed', 'changed', 'not-compared', 'only-a', 'only-b', 'failed', null]
      .map((status) => ({status}));
  assert.deepEqual(countStatuses(/** @type {any} */ (rows)),
      {'same': 1, 'changed': 2, 'not-compared': 1, 'only-a': 1, 'only-b': 1, 'failed': 1});
});

describe('layoutDiff', () => {
  // 20 lines, with line 10 changed and a line added after line 20.
  const a = Array.from({length: 20}, (_, k) => `${k + 1}\n`).join('');
  const b = a.replace('10\n', 'ten\n') + 'new\n';
  const hunks = hunksOf(plainRuns(a, b));
  const kinds = (layout) => layout.segments.map((s) => `${s.kind}${s.count}@${s.a},${s.b}`);

  test('folds the unchanged lines between hunks, one row each', () => {
    const layout = layoutDiff(hunks, 20, new Set());
    assert.deepEqual(kinds(layout), ['fold6@1,1', 'same3@7,7', 'removed1@10,10', 'added1@11,10',
      'same3@11,11', 'fold4@14,14', 'same3@18,18', 'added1@21,21']);
    assert.equal(layout.rows, 1 + 3 + 1 + 1 + 3 + 1 + 3 + 1);
    assert.deepEqual(layout.changes, [4, 13]);
  });

  test('an open fold is its lines', () => {
    const layout = layoutDiff(hunks, 20, new Set([0, 1]));
    assert.deepEqual(kinds(layout).slice(0, 2), ['same6@1,1', 'same3@7,7']);
    assert.equal(layout.segments[5].kind, 'same');
    assert.equal(layout.rows, 6 + 3 + 1 + 1 + 3 + 4 + 3 + 1);
  });

  test('a change at the very end leaves nothing to fold after it', () => {
    const layout = layoutDiff(hunksOf(plainRuns('x\n', 'y\n')), 1, new Set());
    assert.deepEqual(kinds(layout), ['removed1@1,1', 'added1@2,1']);
  });
});
