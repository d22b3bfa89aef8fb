// @ts-check
// The rows of a content: a line, or a slice of `width` bytes of a longer
// one. Every 64th row's offset, line number and whether it continues a line
// are kept, so that memory stays small whatever the number of lines, and any
// row is found by walking at most 63 rows.
//
// The index grows in slices, from the start: the first rows can be drawn
// before the rest are counted, and a worker that keeps a large content
// answers other requests between the slices. The SIMD kernel counts the
// rows where it is given (a RowScan); the same rules in JavaScript do
// without it.
import {lastAtMost} from '../shared/sorted.js';

const CHECKPOINT = 64;

/**
 * @typedef {import('../shared/bytes.js').Bytes} Bytes
 * @typedef {{p: number, line: number, continued: boolean}} Cursor
 * @typedef {(start: number, end: number, line: number, continued: boolean,
 *            cut: boolean) => void} RowVisitor
 * @typedef {{p: number, line: number, rows: number, continued: boolean, lastLine: number}} ScanState
 * @typedef {(state: ScanState, budget: number) => Uint32Array} RowScan
 *   counts rows on from `state` for about `budget` bytes (to a line's end),
 *   or fewer, and moves `state` on; gives the checkpoints it passed, as
 *   (offset, line, continued) triples
 */

export class RowIndex {
  /**
   * @param {Bytes} bytes
   * @param {number} width
   * @param {RowScan | null} [scan] the kernel's, where there is one
   */
  constructor(bytes, width, scan = null) {
    this.bytes = bytes;
    this.width = width;
    this.scan = scan;
    this.rows = 0;
    this.lastLine = 0;  // the number of the last line indexed
    /** @type {number[]} */
    this.offsets = [];
    /** @type {number[]} */
    this.lines = [];
    /** @type {boolean[]} */
    this.continued = [];
    /** @type {Cursor} where the next row to index starts */
    this.cursor = {p: 0, line: 1, continued: false};
    // Set by step().
    this.end = 0;
    this.next = 0;
    this.newLine = false;
  }

  // Whether every row is indexed.
  get complete() {
    return this.cursor.p >= this.bytes.length;
  }

  // The number of rows, guessed from the share of the bytes indexed until
  // the index is complete.
  estimatedRows() {
    return this.estimated(this.rows);
  }

  // The number of the last line, guessed the same way.
  estimatedLastLine() {
    return this.estimated(this.lastLine);
  }

  /**
   * `counted` so far, as a guess for the whole content: more than it until
   * the index is complete.
   * @param {number} counted
   */
  estimated(counted) {
    if (this.complete) return counted;
    const p = Math.max(1, this.cursor.p);
    return Math.max(counted + 1, Math.ceil(counted * this.bytes.length / p));
  }

  /**
   * The row at `p`: sets this.end (where its text ends), this.next (where
   * the next row starts) and this.newLine (whether that row starts a line).
   * @param {number} p
   */
  step(p) {
    const length = this.bytes.length;
    const reach = Math.min(p + this.width + 1, length);
    const lf = this.bytes.indexOfLineFeed(p, reach);
    if (lf !== -1) {
      this.end = lf;
      this.next = lf + 1;
      this.newLine = true;
    } else if (p + this.width >= length) {
      this.end = length;
      this.next = length;
      this.newLine = true;
    } else {
      this.end = p + this.width;
      this.next = this.end;
      this.newLine = false;
    }
  }

  // Indexes the whole content.
  build() {
    this.grow(Infinity);
  }

  /**
   * Indexes on for about `budget` bytes more, to the end of a line, or to
   * the end of the content.
   * @param {number} budget
   */
  grow(budget) {
    if (this.scan) {
      this.growByScan(budget);
      return;
    }
    const length = this.bytes.length;
    const at = this.cursor;
    const stop = at.p + budget;
    while (at.p < length) {
      this.lastLine = at.line;
      if (this.rows % CHECKPOINT === 0) {
        this.offsets.push(at.p);
        this.lines.push(at.line);
        this.continued.push(at.continued);
      }
      this.step(at.p);
      this.rows++;
      this.advance(at);
      if (this.newLine && at.p >= stop) break;
    }
  }

  /**
   * Indexes on until row `row` is indexed, or to the end.
   * @param {number} row
   * @param {number} slice the bytes a slice
   */
  growToRow(row, slice) {
    while (!this.complete && this.rows <= row) this.grow(slice);
  }

  /**
   * Indexes on until the row that holds byte `offset` is indexed, or to the end.
   * @param {number} offset
   * @param {number} slice
   */
  growToOffset(offset, slice) {
    while (!this.complete && this.cursor.p <= offset) this.grow(slice);
  }

  /** @param {number} budget */
  growByScan(budget) {
    const scan = /** @type {RowScan} */ (this.scan);
    const at = this.cursor;
    const start = at.p;
    /** @type {ScanState} */
    const state = {p: at.p, line: at.line, rows: this.rows, continued: at.continued, lastLine: this.lastLine};
    while (state.p < this.bytes.length && state.p - start < budget) {
      const found = scan(state, Math.min(budget - (state.p - start), 2 ** 31));
      for (let k = 0; k < found.length; k += 3) {
        this.offsets.push(found[k]);
        this.lines.push(found[k + 1]);
        this.continued.push(found[k + 2] === 1);
      }
    }
    this.rows = state.rows;
    this.lastLine = state.lastLine;
    at.p = state.p;
    at.line = state.line;
    at.continued = state.continued;
  }

  /**
   * The row that holds byte `offset`.
   * @param {number} offset
   */
  rowOf(offset) {
    const lo = lastAtMost(this.offsets, offset);
    let row = lo * CHECKPOINT;
    let p = this.offsets[lo];
    for (; row < this.rows - 1; row++) {
      this.step(p);
      if (offset < this.next) break;
      p = this.next;
    }
    return row;
  }

  /**
   * Moves `at` past the row that step(at.p) found.
   * @param {Cursor} at
   */
  advance(at) {
    at.p = this.next;
    if (this.newLine) at.line++;
    at.continued = !this.newLine;
  }

  /**
   * Calls visit(start, end, line, continued, cut) for rows
   * first..first+count-1; `cut` when the row ends inside its line.
   * @param {number} first
   * @param {number} count
   * @param {RowVisitor} visit
   */
  forRows(first, count, visit) {
    const k = Math.floor(first / CHECKPOINT);
    if (k >= this.offsets.length) return;
    /** @type {Cursor} */
    const at = {p: this.offsets[k], line: this.lines[k], continued: this.continued[k]};
    for (let row = k * CHECKPOINT; row < first + count && row < this.rows; row++) {
      this.step(at.p);
      if (row >= first) visit(at.p, this.end, at.line, at.continued, !this.newLine);
      this.advance(at);
    }
  }
}
