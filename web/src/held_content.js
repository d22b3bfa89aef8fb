// @ts-check
// The one way views, search and actions reach a section's content: its
// bytes, its rows and its search. Here the content is held in the page, as
// the pieces the engine sent; callers never touch those pieces, so where the
// content lives can change behind this interface.
import {looksBinary} from './binary_content.js';
import {ByteSearch} from './byte_search.js';
import {RowIndex} from './row_index.js';

/**
 * @typedef {import('./model.js').Section} Section
 * @typedef {{start: number, end: number, line: number, continued: boolean,
 *            cut: boolean}} Row
 *   bytes [start, end) of the content, moved to whole characters; `line`
 *   the line's number; `continued` when the row goes on with a line begun
 *   above, `cut` when the line goes on below
 */

export class HeldContent {
  /** @param {() => Promise<void>} pause gives the page its turn */
  constructor(pause) {
    this.pause = pause;
    /** @type {WeakMap<Section, RowIndex>} the latest layout of each section */
    this.layouts = new WeakMap();
  }

  /** @param {Section} s */
  isBinary(s) {
    return looksBinary(s.content.slice(0, Math.min(s.content.length, 65536)));
  }

  /**
   * Bytes [offset, offset + length) of the content.
   * @param {Section} s
   * @param {number} offset
   * @param {number} length
   */
  bytes(s, offset, length) {
    return s.content.slice(offset, Math.min(s.content.length, offset + length));
  }

  /**
   * All of the content, as its pieces, for saving.
   * @param {Section} s
   * @returns {Uint8Array[]}
   */
  pieces(s) {
    return s.content.pieces.slice();
  }

  /**
   * Lays the content out in rows of at most `width` bytes. Resolves to the
   * number of rows and of the last line, or to null when `signal` ended it.
   * @param {Section} s
   * @param {number} width
   * @param {AbortSignal} signal
   * @returns {Promise<{rows: number, lastLine: number} | null>}
   */
  async layout(s, width, signal) {
    const known = this.layouts.get(s);
    if (known && known.width === width && known.complete) {
      return {rows: known.rows, lastLine: known.lastLine};
    }
    const index = new RowIndex(s.content, width);
    if (!(await index.build(signal, this.pause))) return null;
    this.layouts.set(s, index);
    return {rows: index.rows, lastLine: index.lastLine};
  }

  /**
   * Rows first..first+count-1 of the latest layout.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @returns {Row[]}
   */
  rows(s, first, count) {
    const index = this.layouts.get(s);
    /** @type {Row[]} */
    const rows = [];
    if (!index) return rows;
    const bytes = s.content;
    index.forRows(first, count, (start, end, line, continued, cut) => {
      // A slice boundary may fall inside a UTF-8 sequence: move it back to
      // the sequence's first byte, the same way for both rows it divides.
      rows.push({
        start: continued ? bytes.charStart(start) : start,
        end: cut ? bytes.charStart(end) : end,
        line, continued, cut,
      });
    });
    return rows;
  }

  /**
   * The row of the latest layout that holds byte `offset`.
   * @param {Section} s
   * @param {number} offset
   */
  rowOf(s, offset) {
    const index = this.layouts.get(s);
    return index ? index.rowOf(offset) : 0;
  }

  /**
   * A search of the content, run in steps (ByteSearch's).
   * @param {Section} s
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {(offset: number) => void} onHit
   */
  search(s, pattern, exact, onHit) {
    return new ByteSearch(s.content, pattern, exact, onHit);
  }
}
