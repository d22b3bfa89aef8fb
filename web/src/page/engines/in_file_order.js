// @ts-check
// The results of a run in parallel put back in file order: each section's
// events are gathered as they come from whichever decoding engine has it,
// and passed on once it is decoded and every section before it has been,
// with the framing engine's stop at its place, as if one engine had done it
// all.
import {EventKind} from '../../shared/protocol.js';

/**
 * @typedef {import('../../shared/protocol.js').EngineEvent} EngineEvent
 * @typedef {{batches: EngineEvent[][], done: boolean, engine: number, size: number}} Result
 *   a section's events as they come, and the size of its text
 * @typedef {{engine: number, key: number}} Source where a section's content is
 *   kept: the decoding engine and the section's number there
 */

export class InFileOrder {
  /**
   * @param {(batch: EngineEvent[], source: Source) => void} pass each
   *   section's events, in file order
   */
  constructor(pass) {
    this.pass = pass;
    /** @type {Map<number, Result>} by section, from 0 in file order */
    this.results = new Map();
    this.framed = 0;     // sections whose text has come whole
    this.delivered = 0;  // and passed on
    /** @type {{at: number, event: EngineEvent} | null} the framing engine's stop */
    this.stopped = null;
    this.framingDone = false;
  }

  /**
   * The next section, whose text is coming: its number. It is framed once
   * complete() is called, or gone again with drop().
   * @param {number} engine its decoding engine, or -1 until it has one
   * @param {number} size
   */
  begin(engine, size) {
    this.results.set(this.framed, {batches: [], done: false, engine, size});
    return this.framed;
  }

  // The section begun has all its text.
  complete() {
    this.framed++;
  }

  // The section begun was none after all.
  drop() {
    this.results.delete(this.framed);
  }

  /**
   * @param {number} id
   * @returns {Result | undefined}
   */
  get(id) {
    return this.results.get(id);
  }

  /**
   * Events of section `id`.
   * @param {number} id
   * @param {EngineEvent[]} batch
   */
  events(id, batch) {
    this.results.get(id)?.batches.push(batch);
  }

  /**
   * Section `id` is decoded: the size of its text, which is no longer
   * waiting (0 for one already gone).
   * @param {number} id
   */
  decoded(id) {
    const result = this.results.get(id);
    if (!result) return 0;
    result.done = true;
    return result.size;
  }

  /**
   * The framing engine stopped (a line it could not hold), after the
   * sections framed so far.
   * @param {EngineEvent} event
   */
  stop(event) {
    this.stopped = {at: this.framed, event};
  }

  framingEnded() {
    this.framingDone = true;
  }

  /**
   * Passes on, in file order, every section whose results are complete;
   * true once the run is over: everything passed on, or a stop reached (the
   * framing engine's, or a decoding engine's that ran out of memory, which
   * stops the run there as one engine doing it all would have).
   */
  deliver() {
    for (;;) {
      if (this.stopped && this.stopped.at === this.delivered) {
        this.pass([this.stopped.event], {engine: -1, key: -1});
        return true;
      }
      const result = this.results.get(this.delivered);
      if (!result || !result.done) break;
      this.results.delete(this.delivered);
      const key = this.delivered++;
      for (const batch of result.batches) this.pass(batch, {engine: result.engine, key});
      if (result.batches.some((b) => b.some((e) => e.kind === EventKind.STOPPED))) return true;
    }
    return this.framingDone && this.delivered === this.framed;
  }
}
