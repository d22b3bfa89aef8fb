// @ts-check
// One file as the page holds it, A or B: its model, the engines that keep
// its content, its search and its actions. open() ends whatever the session
// held before, completely: its decoding is cancelled, its engines closed
// and its sections forgotten, so that nothing of the old file is shown,
// searched, compared or saved after that. A run that ends before its file
// is done (cancelled, or failed) closes its engines; the sections listed
// by then say that their content is no longer held.
import {Actions} from '../actions.js';
import {runPooled} from '../engines/decode_pool.js';
import {runEngine} from '../engines/engine_client.js';
import {EngineContent} from '../engines/engine_content.js';
import {HOLD_PER_SECTION, Model} from '../sections/model.js';
import {Search} from '../search/search.js';

/**
 * @typedef {import('../engines/engine_client.js').WorkerLike} WorkerLike
 */

export class FileSession {
  /**
   * @param {{createWorker: () => WorkerLike, poolSize: () => number, changed: () => void,
   *          say: (message: string, isError?: boolean) => void, ended?: () => void,
   *          inflater?: () => boolean, textPieces?: () => number}} wiring
   *   `changed` is called whenever what the session holds changes; `say`
   *   tells how a save or a copy went; `ended` once a run is over
   */
  constructor(wiring) {
    this.wiring = wiring;
    this.model = new Model();
    this.content = new EngineContent();
    this.search = new Search(this.content);
    this.actions = new Actions(this.model, this.content,
        (blob, options) => runEngine(blob, {...options, createWorker: wiring.createWorker}), wiring.say);
    /** @type {AbortController | null} cancels the decoding that runs */
    this.controller = null;
    /** @type {import('../engines/decode_pool.js').DecodePool | null} the engines that keep the content */
    this.pool = null;
    /** @type {Promise<void>} settles once the file open is decoded, or given up */
    this.done = Promise.resolve();
    this.generation = 0;  // moves on with every open() and close()
  }

  get loading() {
    return this.model.state === 'loading';
  }

  /**
   * Decodes `blob` in place of whatever the session held.
   * @param {Blob} blob
   * @param {string} name
   * @returns {Promise<void>} settles once it is decoded, or given up
   */
  open(blob, name) {
    this.close();
    const generation = this.generation;
    const controller = new AbortController();
    this.controller = controller;
    this.model.reset(name, blob);
    const model = this.model;
    const pool = runPooled(blob, {
      name,
      poolSize: this.wiring.poolSize(),
      inflater: this.wiring.inflater?.() ?? false,
      textPieces: this.wiring.textPieces?.() ?? 0,
      keepAtMost: HOLD_PER_SECTION,
      signal: controller.signal,
      createWorker: this.wiring.createWorker,
      onEvents: () => {},
      onSection: (events, source) => {
        for (const s of model.apply(events, source)) this.content.drop(s);
        this.wiring.changed();
      },
      onFed: (bytes) => {
        model.read += bytes;
        this.wiring.changed();
      },
    });
    this.pool = pool;
    this.content.use(pool);
    this.done = pool.done.then(({state, failure}) => {
      this.wiring.ended?.();
      if (this.generation !== generation) return;
      this.controller = null;
      model.state = model.stop ? 'failed' : state;
      if (failure) model.failure = failure;
      // A run given up has closed its engines: what they kept is gone.
      if (state !== 'done') this.release();
      this.wiring.changed();
    });
    this.wiring.changed();
    return this.done;
  }

  // Stops the decoding that runs; the sections listed stay listed.
  cancel() {
    this.controller?.abort();
  }

  // The content is no longer held: the sections kept by engines say so.
  release() {
    this.pool?.close();
    this.pool = null;
    this.content.use(null);
    this.search.clear();
    this.model.released = true;
    for (const s of this.model.sections) {
      if (s.engine >= 0) {
        s.engine = -1;
        s.released = true;
      }
    }
  }

  // Ends the file open, if any: nothing of it is held after this.
  close() {
    this.generation++;
    this.controller?.abort();
    this.controller = null;
    this.pool?.close();
    this.pool = null;
    this.content.use(null);
    this.search.clear();
    this.model.clear();
    this.done = Promise.resolve();
  }
}
