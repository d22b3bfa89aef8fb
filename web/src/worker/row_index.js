// @ts-check
// The rows of a content: a line, or a slice of `width` bytes of a longer
// one. Every 64th row's offset, line number and whether it continues a line
// are kept, so that memory stays small whatever the number of lines, and any
// row is found by walking at most 63 rows.
import {lastAtMost} from '../shared/sorted.js';

const CHECKPOINT = 64;

/**
 * @typedef {import('../shared/bytes.js').Bytes} Bytes
 * @typedef {{p: number, line: number, continued: boolean}} Cursor
 * @typedef {(start: number, end: number, line: number, continued: boolean,
 *            cut: boolean) => void} RowVisitor
 */

export class RowIndex {
  /**
   * @param {Bytes} bytes
   * @param {number} width
   */
  constructor(bytes, width) {
    this.bytes = bytes;
    this.width = width;
    this.rows = 0;
    this.lastLine = 0;  // the number of the last line, once built
    /** @type {number[]} */
    this.offsets = [];
    /** @type {number[]} */
    this.lines = [];
    /** @type {boolean[]} */
    this.continued = [];
    // Set by step().
    this.end = 0;
    this.next = 0;
    this.newLine = false;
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

  // Indexes the whole content. It runs in the worker that keeps the
  // content, where nothing else waits for the thread.
  build() {
    const length = this.bytes.length;
    /** @type {Cursor} */
    const at = {p: 0, line: 1, continued: false};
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
    }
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
