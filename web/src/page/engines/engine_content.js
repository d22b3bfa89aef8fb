// @ts-check
// The one way the views, the search and the actions reach a section's
// content: its bytes, its rows, its search, its records and its story. The
// content lies in the decoding engine that made it (worker/kept_content.js
// answers there); every question is one of shared/operations.js, asked by
// its name with its arguments, the buffers the table names handed over,
// answered asynchronously, and each settles: with the answer, or with an
// Error that says why not. Those given a signal are dropped when it fires.
import {Op, transferOf} from '../../shared/protocol.js';

// The bytes of text the engine reads records from a question: about 50 ms.
const TABLE_SLICE = 2 << 20;

/**
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('./decode_pool.js').DecodePool} DecodePool
 * @typedef {import('../../shared/protocol.js').OpName} OpName
 * @typedef {import('../../shared/protocol.js').Ops} Ops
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
   * @template {OpName} K
   * @param {number} engine
   * @param {K} op
   * @param {Ops[K][0]} args
   * @returns {Promise<Ops[K][1]>}
   */
  background(engine, op, args) {
    return this.poolFor(engine).request(engine, op, args);
  }

  /**
   * Asks question `op` of an engine made for it and ended once it answers
   * (DecodePool's `apart`): the story's merged order, whose memory no
   * engine that keeps sections should hold.
   * @template {OpName} K
   * @param {K} op
   * @param {Ops[K][0]} args
   * @returns {Promise<Ops[K][1]>}
   */
  apart(op, args) {
    if (!this.pool) return Promise.reject(new Error('The content is not held.'));
    return this.pool.apart(op, args);
  }

  /**
   * Asks `engine` question `op`, counting it until it settles.
   * @template {OpName} K
   * @param {number} engine
   * @param {K} op
   * @param {Ops[K][0]} args
   * @param {Signal} [signal]
   * @returns {Promise<Ops[K][1]>}
   */
  async ask(engine, op, args, signal) {
    const transfer = transferOf(op, /** @type {Record<string, unknown>} */ (args));
    const asked = this.poolFor(engine).request(engine, op, args, {signal, transfer});
    this.pending++;
    const settled = () => {
      if (--this.pending === 0) for (const wake of this.waiting.splice(0)) wake();
    };
    asked.then(settled, settled);
    return asked;
  }

  /**
   * Asks the engine that keeps `s` question `op` of it: `args` and its key.
   * @template {OpName} K
   * @param {{engine: number, key: number}} s
   * @param {K} op
   * @param {Omit<Ops[K][0], 'key'>} args
   * @param {Signal} [signal]
   * @returns {Promise<Ops[K][1]>}
   */
  of(s, op, args, signal) {
    return this.ask(s.engine, op, /** @type {Ops[K][0]} */ (/** @type {unknown} */ ({key: s.key, ...args})), signal);
  }

  // Settles once no question asked here is unanswered: the story, which
  // keeps the engines busy, asks its next slice after it.
  quiet() {
    return this.pending === 0 ? Promise.resolve() : new Promise((wake) => this.waiting.push(wake));
  }

  /**
   * All of the content, in one copy.
   * @param {Section} s
   */
  async read(s) {
    return this.of(s, Op.CONTENT, {});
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
      const answer = await this.of(s, Op.TABLE_OPEN, {budget: TABLE_SLICE}, signal);
      if ('tables' in answer) return answer;
      progress?.(answer.read, answer.size);
    }
  }

  /**
   * Lets the engine go of a section's content.
   * @param {{engine: number, key: number}} s
   */
  drop(s) {
    this.pool?.request(s.engine, Op.DROP, {key: s.key}).catch(() => {});
  }
}
