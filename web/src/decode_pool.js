// @ts-check
// A run in parallel: one framing engine reads the file and hands out each
// section's text, a pool of decoding engines decodes the texts, each in a
// worker of its own, and the results reach the caller in file order, as if
// one engine had done it all: sections, failures, the line of a run that
// stopped, and the progress. The framing is held back while the pool has
// enough texts waiting, so that memory follows the pool, not the file.
// Cancelled through an AbortSignal, which ends every worker at once.
import {runEngine} from './engine_client.js';
import {EventKind, Message, Mode, readEvents} from './protocol.js';

// A decoding engine is given at most this many texts at a time, and the
// framing waits while this many texts per engine are undecoded.
const QUEUE_PER_ENGINE = 2;
const WAITING_PER_ENGINE = 3;

/**
 * The pool's size on a machine of `cores` logical processors: one is left
 * for the framing engine and the page, and more than 8 gain little (WebKit
 * reports at most 8 anyway).
 * @param {number | undefined} cores
 */
export function poolSize(cores) {
  return Math.max(1, Math.min(8, (cores || 2) - 1));
}

/**
 * @typedef {import('./engine_client.js').RunOptions} RunOptions
 * @typedef {import('./engine_client.js').RunResult} RunResult
 * @typedef {import('./engine_client.js').WorkerLike} WorkerLike
 * @typedef {import('./protocol.js').EngineEvent} EngineEvent
 * @typedef {{worker: WorkerLike, queued: number}} Decoder
 * @typedef {{batches: EngineEvent[][], done: boolean}} Result
 */

/**
 * Runs the engines over `blob`; settles as runEngine does.
 * @param {Blob} blob
 * @param {RunOptions & {poolSize: number}} options
 * @returns {Promise<RunResult>}
 */
export function runPooled(blob, options) {
  const stop = new AbortController();
  /** @type {(result: RunResult) => void} */
  let settle = () => {};
  /** @type {Promise<RunResult>} */
  const done = new Promise((resolve) => {
    settle = resolve;
  });
  let finished = false;
  /** @type {Decoder[]} */
  const decoders = [];
  /** @type {{id: number, buffer: ArrayBuffer}[]} texts not yet given to a decoder */
  const waiting = [];
  /** @type {Map<number, Result>} by section, from 0 in file order */
  const results = new Map();
  let framed = 0;     // sections whose text has come
  let decoded = 0;    // of those, decoded
  let delivered = 0;  // and passed on
  /** @type {{at: number, event: EngineEvent} | null} the framing engine's stop */
  let stopped = null;
  let framingDone = false;
  /** @type {(() => void)[]} */
  let resumes = [];

  /**
   * @param {'done' | 'failed'} state
   * @param {string | null} failure
   */
  const finish = (state, failure = null) => {
    if (finished) return;
    finished = true;
    stop.abort();
    for (const d of decoders) d.worker.terminate();
    options.signal?.removeEventListener('abort', onAbort);
    settle({state, failure});
  };
  const onAbort = () => finish('failed', 'Cancelled.');

  // Passes on, in file order, every section whose results are complete.
  const deliver = () => {
    while (!finished) {
      if (stopped && stopped.at === delivered) {
        options.onEvents([stopped.event]);
        finish('done');
        return;
      }
      const result = results.get(delivered);
      if (!result || !result.done) break;
      results.delete(delivered);
      delivered++;
      for (const batch of result.batches) options.onEvents(batch);
      // A decoding engine that ran out of memory stops the run there, as
      // one engine doing it all would have.
      if (result.batches.some((b) => b.some((e) => e.kind === EventKind.STOPPED))) {
        finish('done');
        return;
      }
    }
    if (framingDone && delivered === framed) finish('done');
  };

  const blocked = () => framed - decoded >= WAITING_PER_ENGINE * options.poolSize;
  const dispatch = () => {
    while (waiting.length > 0 && !finished) {
      let best = decoders[0];
      for (const d of decoders) if (d.queued < best.queued) best = d;
      if (best.queued >= QUEUE_PER_ENGINE) break;
      const text = /** @type {{id: number, buffer: ArrayBuffer}} */ (waiting.shift());
      best.queued++;
      best.worker.postMessage({type: Message.DECODE, id: text.id, buffer: text.buffer}, [text.buffer]);
    }
    if (!blocked() && resumes.length > 0) {
      const now = resumes;
      resumes = [];
      for (const resume of now) resume();
    }
  };

  /** @param {EngineEvent[]} events */
  const onFramed = (events) => {
    for (const e of events) {
      if (e.kind === EventKind.TEXT) {
        const a = e.a;
        // A large text has a buffer of its own, which can travel on as it
        // is; a small one is a view of its batch.
        const whole = a.byteOffset === 0 && a.byteLength === a.buffer.byteLength;
        const buffer = /** @type {ArrayBuffer} */ (whole ? a.buffer : a.slice().buffer);
        results.set(framed, {batches: [], done: false});
        waiting.push({id: framed, buffer});
        framed++;
      } else if (e.kind === EventKind.STOPPED) {
        stopped = {at: framed, event: e};
      }
    }
    dispatch();
    deliver();
  };

  if (options.signal?.aborted) {
    onAbort();
    return done;
  }
  options.signal?.addEventListener('abort', onAbort);
  runEngine(blob, {
    ...options,
    mode: Mode.FRAME,
    only: 0,
    signal: stop.signal,
    onEvents: onFramed,
    throttle: {blocked, whenFree: (resume) => resumes.push(resume)},
  }).then(({state, failure}) => {
    if (finished) return;
    if (state === 'failed') {
      finish('failed', failure);
      return;
    }
    framingDone = true;
    deliver();
  });
  // The framing engine is made first, so that it starts reading while the
  // decoding engines are made; its first texts come after this.
  for (let k = 0; k < options.poolSize; k++) {
    const worker = options.createWorker();
    /** @type {Decoder} */
    const decoder = {worker, queued: 0};
    worker.onmessage = (event) => {
      const m = event.data;
      if (finished) return;
      if (m.type === Message.EVENTS) {
        results.get(m.id)?.batches.push(readEvents(m));
      } else if (m.type === Message.DECODED) {
        const result = results.get(m.id);
        if (result) result.done = true;
        decoder.queued--;
        decoded++;
        dispatch();
        deliver();
      } else if (m.type === Message.ERROR) {
        finish('failed', 'The decoder stopped: ' + m.message + '.');
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finish('failed', 'The decoder stopped: ' + (event.message || 'error') + '.');
    };
    worker.postMessage({type: Message.OPEN, mode: Mode.DECODE, name: options.name,
      keepAtMost: options.keepAtMost, only: 0});
    decoders.push(decoder);
  }
  return done;
}
