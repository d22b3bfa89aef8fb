// @ts-check
// The one way the views, the search and the actions reach a section's
// content: its bytes, its rows and its search. The content lies in the
// decoding engine that made it (worker/kept_content.js answers there);
// every call is a question to that engine, answered asynchronously, and
// each settles: with the answer, or with an Error that says why not. Those
// that take a signal are dropped when it fires.
import {Op} from '../../shared/protocol.js';

// The bytes of text the engine reads records from a question: about 50 ms.
const TABLE_SLICE = 2 << 20;

/**
 * @typedef {import('../model.js').Section} Section
 * @typedef {import('./decode_pool.js').DecodePool} DecodePool
 * @typedef {import('../../shared/protocol.js').RowsReply} RowsReply
 * @typedef {import('../../shared/protocol.js').LinesReply} LinesReply
 * @typedef {import('../../shared/protocol.js').PairResult} PairResult
 * @typedef {AbortSignal | undefined} Signal
 */

export class EngineContent {
  constructor() {
    /** @type {DecodePool | null} */
    this.pool = null;
    this.pending = 0;  // questions unanswered
    /** @type {((value?: unknown) => void)[]} */
    this.waiting = [];
  }

  /** @param {DecodePool | null} pool the pool whose engines hold the content */
  use(pool) {
    this.pool = pool;
  }

  /**
   * The pool, for a question to `engine`.
   * @param {number} engine
   */
  poolFor(engine) {
    const pool = this.pool;
    if (!pool || engine < 0) throw new Error('The content is not held.');
    return pool;
  }

  /**
   * Asks `engine` a question that quiet() does not wait for: the story's
   * own, which waits for quiet() between its slices.
   * @template {import('../../shared/protocol.js').OpName} K
   * @param {number} engine
   * @param {K} op
   * @param {import('../../shared/protocol.js').Ops[K][0]} args
   * @returns {Promise<import('../../shared/protocol.js').Ops[K][1]>}
   */
  background(engine, op, args) {
    return this.poolFor(engine).request(engine, op, args);
  }

  /**
   * Asks `engine`, counting the question until it settles.
   * @param {number} engine
   * @param {string} op
   * @param {object} args
   * @param {{signal?: Signal, transfer?: Transferable[]}} [options]
   * @returns {Promise<any>}
   */
  ask(engine, op, args, options) {
    const asked = this.poolFor(engine).request(engine, /** @type {any} */ (op), /** @type {any} */ (args), options);
    this.pending++;
    const settled = () => {
      if (--this.pending === 0) for (const wake of this.waiting.splice(0)) wake();
    };
    asked.then(settled, settled);
    return asked;
  }

  // Settles once no question asked here is unanswered: the story, which
  // keeps the engines busy, asks its next slice after it.
  quiet() {
    return this.pending === 0 ? Promise.resolve() : new Promise((wake) => this.waiting.push(wake));
  }

  /**
   * Whether the content shows as a hex dump.
   * @param {Section} s
   * @param {Signal} [signal]
   */
  async isBinary(s, signal) {
    return this.ask(s.engine, Op.BINARY, {key: s.key}, {signal});
  }

  /**
   * Bytes [offset, offset + length) of the content.
   * @param {Section} s
   * @param {number} offset
   * @param {number} length
   * @param {Signal} [signal]
   */
  async bytes(s, offset, length, signal) {
    return this.ask(s.engine, Op.BYTES, {key: s.key, offset, length}, {signal});
  }

  /**
   * All of the content, in one copy.
   * @param {Section} s
   */
  async read(s) {
    return this.ask(s.engine, Op.CONTENT, {key: s.key});
  }

  /**
   * Lays the content out in rows of at most `width` bytes.
   * @param {Section} s
   * @param {number} width
   * @param {Signal} [signal]
   */
  async layout(s, width, signal) {
    return this.ask(s.engine, Op.LAYOUT, {key: s.key, width}, {signal});
  }

  /**
   * Indexes the latest layout on by a slice; null when there is none.
   * @param {Section} s
   * @param {Signal} [signal]
   */
  async layoutMore(s, signal) {
    return this.ask(s.engine, Op.LAYOUT_MORE, {key: s.key}, {signal});
  }

  /**
   * Rows first..first+count-1 of the latest layout, with their bytes.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @param {Signal} [signal]
   */
  async rows(s, first, count, signal) {
    return this.ask(s.engine, Op.ROWS, {key: s.key, first, count}, {signal});
  }

  /**
   * The row of the latest layout that holds byte `offset`.
   * @param {Section} s
   * @param {number} offset
   * @param {Signal} [signal]
   */
  async rowOf(s, offset, signal) {
    return this.ask(s.engine, Op.ROW_OF, {key: s.key, offset}, {signal});
  }

  /**
   * Where line `line` (from 1) of the content starts; its end, past the
   * last line.
   * @param {Section} s
   * @param {number} line
   * @returns {Promise<number>}
   */
  async lineStart(s, line) {
    return this.ask(s.engine, Op.LINE_START, {key: s.key, line});
  }

  /**
   * Compares the content with `other`, the same section of the other file,
   * which is handed over to the engine (and is gone from here). Null when
   * the engine had not the memory.
   * @param {Section} s
   * @param {Uint8Array} other
   * @param {boolean} withRuns whether to send the edit script
   */
  async compare(s, other, withRuns) {
    return this.ask(s.engine, Op.COMPARE, {key: s.key, other, withRuns},
        {transfer: [other.buffer]});
  }

  /**
   * The content of many sections of one engine, in the order given.
   * @param {number} engine
   * @param {Section[]} sections
   */
  async readMany(engine, sections) {
    return this.ask(engine, Op.READ_MANY, {keys: sections.map((s) => s.key)});
  }

  /**
   * Compares many sections of one engine, each with the same section of
   * the other file (handed over), without their edit scripts.
   * @param {number} engine
   * @param {Section[]} sections
   * @param {Uint8Array[]} others
   */
  async compareMany(engine, sections, others) {
    return this.ask(engine, Op.COMPARE_MANY, {keys: sections.map((s) => s.key), others},
        {transfer: others.map((o) => o.buffer)});
  }

  /**
   * The unified diff of the content with `other` (handed over), or of the
   * content removed or added whole; null for a pair with no line diff.
   * @param {Section} s
   * @param {'pair' | 'removed' | 'added'} kind
   * @param {Uint8Array} other
   * @param {string} from the --- line's name
   * @param {string} to the +++ line's name
   */
  async unified(s, kind, other, from, to) {
    return this.ask(s.engine, Op.UNIFIED, {key: s.key, kind, other, from, to},
        {transfer: [other.buffer]});
  }

  /**
   * Lines first..first+count-1 (from 0), each cut to at most `clip` bytes,
   * with where each starts in the bytes sent, each one's whole length, and
   * the number of lines in all.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @param {number} clip
   * @param {Signal} [signal]
   */
  async lines(s, first, count, clip, signal) {
    return this.ask(s.engine, Op.LINES, {key: s.key, first, count, clip}, {signal});
  }

  /**
   * Searches the sections of one engine, in the order given: each one's hit
   * count, and the offsets of at most `cap` hits in all.
   * @param {number} engine
   * @param {Section[]} sections
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} cap
   * @param {Signal} [signal]
   */
  async search(engine, sections, pattern, exact, cap, signal) {
    return this.ask(engine, Op.SEARCH, {keys: sections.map((s) => s.key), pattern, exact, cap},
        {signal});
  }

  /**
   * At most `cap` of section `s`'s hits of `pattern`: from the `skip`th on
   * (from 0), those that start at `from` or after it.
   * @param {Section} s
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {{skip: number, from: number, cap: number}} which
   * @param {Signal} [signal]
   */
  async hits(s, pattern, exact, {skip, from, cap}, signal) {
    return this.ask(s.engine, Op.HITS, {key: s.key, pattern, exact, skip, from, cap}, {signal});
  }

  /**
   * The menu paths of the content, when it is an export.
   * @param {Section} s
   * @param {Signal} [signal]
   */
  async outline(s, signal) {
    return this.ask(s.engine, Op.OUTLINE, {key: s.key}, {signal});
  }

  /**
   * The records of the content (what RouterOS printed, as data), or null.
   * @param {Section} s
   * @param {Signal} [signal]
   * @returns {Promise<import('../../shared/record_types.js').Records | null>}
   */
  async records(s, signal) {
    return this.ask(s.engine, Op.RECORDS, {key: s.key}, {signal});
  }

  /**
   * The form of the records `s` holds, told at once from its start; '' for
   * none.
   * @param {Section} s
   * @param {Signal} [signal]
   * @returns {Promise<string>}
   */
  async recordForm(s, signal) {
    return this.ask(s.engine, Op.RECORD_FORM, {key: s.key}, {signal});
  }

  /**
   * Reads the records of `s` as tables, which the engine keeps: their
   * columns, and the legend's flags. The engine reads a slice of the text
   * a question, so that it answers others between them, and `signal`
   * stops it; `progress` is told how far it is after each.
   * @param {Section} s
   * @param {{signal?: Signal, progress?: (read: number, size: number) => void}} [options]
   * @returns {Promise<import('../../shared/record_types.js').TablesHead>}
   */
  async tableOpen(s, options = {}) {
    const {signal, progress} = options;
    for (;;) {
      /** @type {import('../../shared/record_types.js').TablesHead | import('../../shared/record_types.js').TablesProgress} */
      const answer = await this.ask(s.engine, Op.TABLE_OPEN, {key: s.key, budget: TABLE_SLICE}, {signal});
      if ('tables' in answer) return answer;
      progress?.(answer.read, answer.size);
    }
  }

  /**
   * Chooses table `table` of `s`'s records and its rows: those that hold
   * `filter`, sorted by column `sort` (-1 for none). How many pass.
   * @param {Section} s
   * @param {{table: number, sort: number, ascending: boolean, filter: string}} which
   * @param {Signal} [signal]
   * @returns {Promise<number>}
   */
  async tableRows(s, which, signal) {
    return this.ask(s.engine, Op.TABLE_ROWS, {key: s.key, ...which}, {signal});
  }

  /**
   * The rows first..first+count-1 of those chosen last, with their cells.
   * @param {Section} s
   * @param {number} first
   * @param {number} count
   * @param {Signal} [signal]
   * @returns {Promise<import('../../shared/record_types.js').TableRow[]>}
   */
  async tableCells(s, first, count, signal) {
    return this.ask(s.engine, Op.TABLE_CELLS, {key: s.key, first, count}, {signal});
  }

  /**
   * What changed between the records of `s` and those of `other`, the same
   * section of the other file, named `name` in the text.
   * @param {Section} s
   * @param {Uint8Array} other
   * @param {string} name
   * @param {Signal} [signal]
   * @returns {Promise<import('../../shared/record_types.js').RecordChanges>}
   */
  async recordChanges(s, other, name, signal) {
    return this.ask(s.engine, Op.RECORD_CHANGES, {key: s.key, other, name}, {signal});
  }

  /**
   * Lets the engine go of a section's content.
   * @param {{engine: number, key: number}} s
   */
  drop(s) {
    this.pool?.request(s.engine, Op.DROP, {key: s.key}).catch(() => {});
  }
}
