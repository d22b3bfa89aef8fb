// @ts-check
// The one way the views, the search and the actions reach a section's
// content: its bytes, its rows and its search. The content lies in the
// decoding engine that made it (kept_content.js answers there); every call
// is a question to that engine, answered asynchronously.

/**
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('./decode_pool.js').PooledRun} PooledRun
 * @typedef {{start: number, end: number, line: number, continued: boolean,
 *            cut: boolean}} Row
 *   bytes [start, end) of the content, moved to whole characters; `line`
 *   the line's number; `continued` when the row goes on with a line begun
 *   above, `cut` when the line goes on below
 * @typedef {{rows: Row[], from: number, text: Uint8Array}} RowsReply
 *   the rows, and the bytes from the first row's start to the last's end
 * @typedef {{starts: Uint32Array, lengths: Uint32Array, text: Uint8Array,
 *            total: number}} LinesReply
 */

export class EngineContent {
  constructor() {
    /** @type {PooledRun | null} */
    this.run = null;
  }

  /** @param {PooledRun | null} run the run whose engines hold the content */
  use(run) {
    this.run = run;
  }

  /**
   * @param {Section} s
   * @param {object} message
   * @param {Transferable[]} [transfer]
   */
  ask(s, message, transfer = []) {
    if (!this.run || s.engine < 0) return Promise.reject(new Error('The content is not held.'));
    return this.run.request(s.engine, {...message, key: s.key}, transfer);
  }

  /**
   * @param {Section} s
   * @returns {Promise<boolean>}
   */
  isBinary(s) {
    return this.ask(s, {op: 'binary'});
  }

  /**
   * Bytes [offset, offset + length) of the content.
   * @param {Section} s
   * @param {number} offset
   * @param {number} length
   * @returns {Promise<Uint8Array>}
   */
  bytes(s, offset, length) {
    return this.ask(s, {op: 'bytes', offset, length});
  }

  /**
   * All of the content.
   * @param {Section} s
   * @returns {Promise<Uint8Array>}
   */
  read(s) {
    return this.ask(s, {op: 'pieces'});
  }

  /**
   * Lays the content out in rows of at most `width` bytes.
   * @param {Section} s
   * @param {number} width
   * @returns {Promise<{rows: number, lastLine: number}>}
   */
  layout(s, width) {
    return this.ask(s, {op: 'layout', width});
  }

  /**
   * Rows first..first+count-1 of the latest layout, with their bytes.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @returns {Promise<RowsReply | null>}
   */
  rows(s, first, count) {
    return this.ask(s, {op: 'rows', first, count});
  }

  /**
   * The row of the latest layout that holds byte `offset`.
   * @param {Section} s
   * @param {number} offset
   * @returns {Promise<number>}
   */
  rowOf(s, offset) {
    return this.ask(s, {op: 'row-of', offset});
  }

  /**
   * Compares the content with `other`, the same section of the other file,
   * which is handed over to the engine (and is gone from here).
   * @param {Section} s
   * @param {Uint8Array} other
   * @param {boolean} withRuns whether to send the edit script
   * @returns {Promise<import('../shared/comparison.js').PairResult | null>} null when the
   *   engine had not the memory
   */
  compare(s, other, withRuns) {
    return this.ask(s, {op: 'compare', other, withRuns}, [other.buffer]);
  }

  /**
   * The content of many sections of one engine, in the order given.
   * @param {number} engine
   * @param {Section[]} sections
   * @returns {Promise<Uint8Array[]>}
   */
  readMany(engine, sections) {
    if (!this.run) return Promise.reject(new Error('The content is not held.'));
    return this.run.request(engine, {op: 'read-many', key: -1, keys: sections.map((s) => s.key)});
  }

  /**
   * Compares many sections of one engine, each with the same section of
   * the other file (handed over), without their edit scripts.
   * @param {number} engine
   * @param {Section[]} sections
   * @param {Uint8Array[]} others
   * @returns {Promise<(import('../shared/comparison.js').PairResult | null)[]>}
   */
  compareMany(engine, sections, others) {
    if (!this.run) return Promise.reject(new Error('The content is not held.'));
    return this.run.request(engine, {op: 'compare-many', key: -1, keys: sections.map((s) => s.key), others},
        others.map((o) => o.buffer));
  }

  /**
   * The unified diff of the content with `other` (handed over), or of the
   * content removed or added whole; null for a pair with no line diff.
   * @param {Section} s
   * @param {'pair' | 'removed' | 'added'} kind
   * @param {Uint8Array} other
   * @param {string} from the --- line's name
   * @param {string} to the +++ line's name
   * @returns {Promise<Uint8Array | null>}
   */
  unified(s, kind, other, from, to) {
    return this.ask(s, {op: 'unified', kind, other, from, to}, [other.buffer]);
  }

  /**
   * Lines first..first+count-1 (from 0), each cut to at most `clip` bytes,
   * with where each starts in the bytes sent, each one's whole length, and
   * the number of lines in all.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @param {number} clip
   * @returns {Promise<LinesReply>}
   */
  lines(s, first, count, clip) {
    return this.ask(s, {op: 'lines', first, count, clip});
  }

  /**
   * Searches the sections of one engine, in the order given: each one's hit
   * count, and the offsets of at most `cap` hits in all.
   * @param {number} engine
   * @param {Section[]} sections
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} cap
   * @returns {Promise<{counts: number[], offsets: Uint32Array[]}>}
   */
  search(engine, sections, pattern, exact, cap) {
    if (!this.run) return Promise.reject(new Error('The content is not held.'));
    return this.run.request(engine, {op: 'search', key: -1, keys: sections.map((s) => s.key),
      pattern, exact, cap});
  }

  /**
   * Lets the engine go of a section's content.
   * @param {{engine: number, key: number}} s
   */
  drop(s) {
    this.run?.request(s.engine, {op: 'drop', key: s.key}).catch(() => {});
  }
}
