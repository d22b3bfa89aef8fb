// @ts-check
// Two files compared, section by section, as data: which sections match,
// what each pair's status is, and the hunks of a line diff, for the view
// and for the unified diff that is saved. It knows neither the DOM nor the
// engines.
import {DiffRun} from './engine_constants.js';

/**
 * What a decoding engine reports on a pair (kept_content.js compare()).
 * @typedef {{
 *   binary: boolean,       // either side is shown as a hex dump: compared as bytes
 *   identical: boolean,
 *   complete: boolean,     // a shortest line diff was found within the cap
 *   removed: number,
 *   added: number,
 *   first: number,         // the first line that differs, from 1
 *   runs: Uint32Array | null,  // kind, lines; each kind a DiffRun
 *   sizes: [number, number],
 * }} PairResult
 * @typedef {'same' | 'changed' | 'not-compared' | 'only-a' | 'only-b' | 'failed'} Status
 *   'not-compared': whether the two are the same is not known
 * @typedef {{kind: 'binary' | 'not-computed'}
 *   | {kind: 'too-large' | 'no-memory'}
 *   | {kind: 'error', message: string}} Why
 *   why a pair that differs has no line diff ('binary', 'not-computed'),
 *   or why a pair was not compared (the rest)
 * @typedef {{
 *   a: number,             // the section's position in A, from 1, or 0
 *   b: number,             // and in B
 *   status: Status | null, // null until compared
 *   added: number,
 *   removed: number,
 *   result: PairResult | null,
 *   why: Why | null,
 *   occurrence: number,    // the section is the n-th of its name in its file
 * }} Row
 * @typedef {{kind: 'same' | 'removed' | 'added', a: number, b: number, count: number}} Op
 *   `count` lines from line `a` of A and line `b` of B (from 1)
 * @typedef {{a: number, aCount: number, b: number, bCount: number, ops: Op[]}} Hunk
 */

export const CONTEXT = 3;

/**
 * Matches the sections by name and occurrence, the k-th named X in A with
 * the k-th named X in B, in rows that follow A's order, with the sections
 * only in B among them where B's order puts them. Each row says which
 * occurrence of its name its section is. One map of the names serves it
 * all, and `pause` is awaited every so many sections, so that files of
 * hundreds of thousands of sections are matched without holding up the
 * page.
 * @param {(string | null)[]} namesA null for a section whose name was never read
 * @param {(string | null)[]} namesB
 * @param {() => Promise<void>} [pause]
 * @returns {Promise<{a: number, b: number, occurrence: number}[]>}
 */
export async function matchSections(namesA, namesB, pause = async () => {}) {
  const STEP = 16384;
  /** @type {Map<string | null, number>} each name's slot */
  const slotOf = new Map();
  /** @type {number[]} per slot: the next section of B of that name to match, or -1 */
  const cursor = [];
  /** @type {number[]} per slot: the last section of B of that name seen */
  const lastB = [];
  /** @type {number[]} per slot: the sections of A of that name so far */
  const countA = [];
  const slotB = new Int32Array(namesB.length);
  // The next section of B of the same name, or -1.
  const nextSame = new Int32Array(namesB.length).fill(-1);
  for (let j = 0; j < namesB.length; j++) {
    if (j % STEP === STEP - 1) await pause();
    const name = namesB[j];
    let slot = slotOf.get(name);
    if (slot === undefined) {
      slot = cursor.length;
      slotOf.set(name, slot);
      cursor.push(j);
      lastB.push(j);
      countA.push(0);
    } else {
      nextSame[lastB[slot]] = j;
      lastB[slot] = j;
    }
    slotB[j] = slot;
  }
  const matchOfA = new Int32Array(namesA.length);
  const occurrenceA = new Int32Array(namesA.length);
  const matchedB = new Uint8Array(namesB.length);
  for (let i = 0; i < namesA.length; i++) {
    if (i % STEP === STEP - 1) await pause();
    const name = namesA[i];
    let slot = slotOf.get(name);
    if (slot === undefined) {
      slot = cursor.length;
      slotOf.set(name, slot);
      cursor.push(-1);
      lastB.push(-1);
      countA.push(0);
    }
    occurrenceA[i] = ++countA[slot];
    const j = cursor[slot];
    matchOfA[i] = j;
    if (j >= 0) {
      matchedB[j] = 1;
      cursor[slot] = nextSame[j];
    }
  }
  // A section only in B comes after every one of its name that A has.
  const onlyInB = new Int32Array(cursor.length);
  /** @type {{a: number, b: number, occurrence: number}[]} */
  const rows = [];
  let nextB = 0;
  /** @param {number} end */
  const onlyInBBefore = (end) => {
    for (; nextB < end; nextB++) {
      if (matchedB[nextB]) continue;
      const slot = slotB[nextB];
      rows.push({a: 0, b: nextB + 1, occurrence: countA[slot] + ++onlyInB[slot]});
    }
  };
  for (let i = 0; i < namesA.length; i++) {
    if (i % STEP === STEP - 1) await pause();
    const j = matchOfA[i];
    if (j >= 0 && j >= nextB) {
      onlyInBBefore(j);
      nextB = j + 1;
    }
    rows.push({a: i + 1, b: j + 1, occurrence: occurrenceA[i]});
  }
  onlyInBBefore(namesB.length);
  return rows;
}

/**
 * The hunks of a unified diff of `context` lines from an edit script, the
 * way diff -u groups them: changes closer than twice the context share a
 * hunk.
 * @param {Uint32Array} runs kind, lines, ...
 * @param {number} [context]
 * @returns {Hunk[]}
 */
export function hunksOf(runs, context = CONTEXT) {
  // The runs as ops, each change's removed lines before its added ones.
  /** @type {Op[]} */
  const ops = [];
  let a = 1;
  let b = 1;
  let removed = 0;
  let added = 0;
  const flush = () => {
    if (removed > 0) ops.push({kind: 'removed', a: a - removed, b: b - added, count: removed});
    if (added > 0) ops.push({kind: 'added', a, b: b - added, count: added});
    removed = added = 0;
  };
  for (let k = 0; k + 1 < runs.length; k += 2) {
    const count = runs[k + 1];
    if (count === 0) continue;
    if (runs[k] === DiffRun.REMOVED) {
      removed += count;
      a += count;
    } else if (runs[k] === DiffRun.ADDED) {
      added += count;
      b += count;
    } else {
      flush();
      const last = ops[ops.length - 1];
      if (last && last.kind === 'same') last.count += count;
      else ops.push({kind: 'same', a, b, count});
      a += count;
      b += count;
    }
  }
  flush();
  /** @type {Hunk[]} */
  const hunks = [];
  /** @type {Hunk | null} */
  let hunk = null;
  /**
   * A new hunk at lines `a` of A and `b` of B.
   * @param {number} a
   * @param {number} b
   */
  const begin = (a, b) => {
    const h = {a, aCount: 0, b, bCount: 0, ops: /** @type {Op[]} */ ([])};
    hunks.push(h);
    return h;
  };
  ops.forEach((op, k) => {
    const last = k === ops.length - 1;
    if (op.kind !== 'same') {
      if (!hunk) hunk = begin(op.a, op.b);
      hunk.ops.push(op);
    } else if (hunk && !last && op.count <= 2 * context) {
      hunk.ops.push(op);
    } else {
      // The end of a hunk, its context, and the next hunk's context.
      const n = Math.min(op.count, context);
      if (hunk && n > 0) hunk.ops.push({kind: 'same', a: op.a, b: op.b, count: n});
      hunk = null;
      if (!last && n > 0) {
        const at = op.count - n;
        hunk = begin(op.a + at, op.b + at);
        hunk.ops.push({kind: 'same', a: op.a + at, b: op.b + at, count: n});
      }
    }
  });
  for (const h of hunks) {
    for (const op of h.ops) {
      if (op.kind !== 'added') h.aCount += op.count;
      if (op.kind !== 'removed') h.bCount += op.count;
    }
  }
  return hunks;
}

/**
 * A hunk's header, as diff -u writes it: a range of one line has no count,
 * and an empty one starts at the line before it.
 * @param {Hunk} h
 */
export function hunkHeader(h) {
  /**
   * @param {number} start
   * @param {number} count
   */
  const range = (start, count) =>
    count === 1 ? String(start) : (count === 0 ? start - 1 : start) + ',' + count;
  return '@@ -' + range(h.a, h.aCount) + ' +' + range(h.b, h.bCount) + ' @@';
}

/**
 * The start of each line of `bytes`, and its end (after its line feed).
 * @param {Uint8Array} bytes
 */
export function lineStarts(bytes) {
  /** @type {number[]} */
  const starts = [];
  for (let at = 0; at < bytes.length;) {
    starts.push(at);
    const end = bytes.indexOf(10, at);
    at = end === -1 ? bytes.length : end + 1;
  }
  starts.push(bytes.length);
  return starts;
}

const encoder = new TextEncoder();
const NO_NEWLINE = encoder.encode('\n\\ No newline at end of file\n');
/** @type {Record<string, Uint8Array>} */
const SIGNS = {' ': encoder.encode(' '), '-': encoder.encode('-'), '+': encoder.encode('+')};

/**
 * A name for a header line: one line, whatever bytes the name has.
 * @param {string} text
 */
export function headerText(text) {
  return text.replace(/[\u0000-\u001f\u007f\u0080-\u009f\u2028\u2029]/g,
      (c) => '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0'));
}

/**
 * The unified diff of one pair of texts: its `---` and `+++` lines (`from`
 * and `to`, or /dev/null for a side that is absent), then its hunks. Made
 * in one buffer, measured first, since a whole section added or removed is
 * a line of the diff for each of its lines.
 * @param {string} from
 * @param {string} to
 * @param {Uint8Array} a
 * @param {Uint8Array} b
 * @param {Hunk[]} hunks
 * @returns {Uint8Array}
 */
export function unifiedDiff(from, to, a, b, hunks) {
  const startsA = lineStarts(a);
  const startsB = lineStarts(b);
  const head = encoder.encode('--- ' + headerText(from) + '\n+++ ' + headerText(to) + '\n');
  const headers = hunks.map((h) => encoder.encode(hunkHeader(h) + '\n'));
  /**
   * Calls `put` with every piece of the diff, in order.
   * @param {(piece: Uint8Array) => void} put
   */
  const walk = (put) => {
    put(head);
    /**
     * @param {Uint8Array} sign
     * @param {Uint8Array} bytes
     * @param {number[]} starts
     * @param {number} line from 1
     */
    const line = (sign, bytes, starts, line) => {
      const text = bytes.subarray(starts[line - 1], starts[line]);
      put(sign);
      put(text);
      if (text.length === 0 || text[text.length - 1] !== 10) put(NO_NEWLINE);
    };
    hunks.forEach((h, k) => {
      put(headers[k]);
      for (const op of h.ops) {
        for (let n = 0; n < op.count; n++) {
          if (op.kind === 'added') line(SIGNS['+'], b, startsB, op.b + n);
          else line(op.kind === 'same' ? SIGNS[' '] : SIGNS['-'], a, startsA, op.a + n);
        }
      }
    });
  };
  let size = 0;
  walk((piece) => {
    size += piece.length;
  });
  const out = new Uint8Array(size);
  let at = 0;
  walk((piece) => {
    out.set(piece, at);
    at += piece.length;
  });
  return out;
}

/**
 * The edit script of a side that is all removed (or all added): the runs
 * for diffing `bytes` against nothing.
 * @param {Uint8Array} bytes
 * @param {number} kind DiffRun.REMOVED or DiffRun.ADDED
 */
export function wholeRuns(bytes, kind) {
  let lines = bytes.length > 0 && bytes[bytes.length - 1] !== 10 ? 1 : 0;
  for (let at = bytes.indexOf(10); at !== -1; at = bytes.indexOf(10, at + 1)) lines++;
  return Uint32Array.of(kind, lines);
}

/**
 * The counts at the top: rows of each status.
 * @param {Row[]} rows
 */
export function countStatuses(rows) {
  /** @type {Record<Status, number>} */
  const counts = {'same': 0, 'changed': 0, 'not-compared': 0, 'only-a': 0, 'only-b': 0, 'failed': 0};
  for (const r of rows) if (r.status) counts[r.status]++;
  return counts;
}

/**
 * @typedef {{kind: 'same' | 'removed' | 'added' | 'fold', a: number, b: number,
 *            count: number, fold: number}} Segment
 *   `count` lines from line `a` of A and `b` of B; a fold is one row that
 *   stands for `count` unchanged lines, and `fold` numbers it (the gap before
 *   hunk `fold`), -1 for the rest
 * @typedef {{segments: Segment[], starts: number[], rows: number, changes: number[]}} DiffLayout
 *   `starts` the first row of each segment; `changes` the first row of each
 *   change, ascending
 */

/**
 * The rows of the diff as the view draws them: the hunks, and between them
 * the unchanged lines, folded unless their fold is in `open`.
 * @param {Hunk[]} hunks
 * @param {number} linesA the number of lines of A
 * @param {Set<number>} open
 * @returns {DiffLayout}
 */
export function layoutDiff(hunks, linesA, open) {
  /** @type {Segment[]} */
  const segments = [];
  let a = 1;
  let b = 1;
  /**
   * @param {number} fold
   * @param {number} count
   */
  const gap = (fold, count) => {
    if (count <= 0) return;
    segments.push({kind: open.has(fold) ? 'same' : 'fold', a, b, count, fold});
  };
  hunks.forEach((h, k) => {
    gap(k, h.a - a);
    b += h.a - a;
    a = h.a;
    for (const op of h.ops) {
      segments.push({...op, fold: -1});
      if (op.kind !== 'added') a += op.count;
      if (op.kind !== 'removed') b += op.count;
    }
  });
  gap(hunks.length, linesA + 1 - a);
  /** @type {number[]} */
  const starts = [];
  /** @type {number[]} */
  const changes = [];
  let rows = 0;
  segments.forEach((s, k) => {
    starts.push(rows);
    const change = s.kind === 'removed' || s.kind === 'added';
    const before = k > 0 ? segments[k - 1].kind : 'same';
    if (change && before !== 'removed' && before !== 'added') changes.push(rows);
    rows += s.kind === 'fold' ? 1 : s.count;
  });
  return {segments, starts, rows, changes};
}
