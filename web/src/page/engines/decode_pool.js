// @ts-check
// A run in parallel: one framing engine reads the file and hands out each
// section's text, a pool of decoding engines decodes the texts, each in a
// worker of its own, and the results reach the caller in file order, as if
// one engine had done it all: sections, failures, the line of a run that
// stopped, and the progress. The framing is held back while the pool has
// enough texts waiting, so that memory follows the pool, not the file.
// Each decoding engine keeps the content of the sections it decoded, and
// answers questions about it (request()) until the run is closed; the
// events of each section say which engine has it. The text of a large
// section goes to its decoding engine in pieces while it is still being
// framed, and is decoded as they come. Cancelled through an AbortSignal,
// which ends every worker at once.
import {runEngine} from './engine_client.js';
import {EngineRequests} from './engine_requests.js';
import {EventKind, Message, Mode, readEvents} from '../../shared/protocol.js';

// Texts go to a decoding engine in batches of up to this many, or of this
// many bytes, so that a file of many small sections is not a message each;
// an engine is given at most two batches at a time. The framing waits while
// this many bytes of texts per engine are undecoded.
const TEXT_BATCH_TEXTS = 512;
const TEXT_BATCH_BYTES = 1 << 20;
const QUEUE_PER_ENGINE = 2;
const WAITING_BYTES_PER_ENGINE = 32 << 20;
// A section whose text is larger than this goes to its decoding engine in
// pieces of this size while it is framed.
export const TEXT_PIECE_BYTES = 2 << 20;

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
 * @typedef {import('../../shared/protocol.js').EngineEvent} EngineEvent
 * @typedef {import('../../shared/protocol.js').Ops} Ops
 * @typedef {import('../../shared/protocol.js').OpName} OpName
 * @typedef {{worker: WorkerLike, queued: number, requests: EngineRequests}} Decoder
 * @typedef {{batches: EngineEvent[][], done: boolean, engine: number, size: number}} Result
 *   a section's events as they come, and the size of its text
 * @typedef {{engine: number, key: number}} Source where a section's content is
 *   kept: the decoding engine and the section's number there
 * @typedef {<K extends OpName>(engine: number, op: K, args: Ops[K][0],
 *            options?: import('./engine_requests.js').AskOptions) => Promise<Ops[K][1]>} Request
 * @typedef {{done: Promise<RunResult>, request: Request, close: () => void, inflated: number}} DecodePool
 *   `request` asks a decoding engine about the content it keeps; `inflated`
 *   counts the sections the browser's inflater inflated
 */

/**
 * Runs the engines over `blob`; `done` settles as runEngine does. The
 * decoding engines live on after a run that is done, until close().
 * @param {Blob} blob
 * @param {RunOptions & {poolSize: number, inflater?: boolean,
 *          onSection?: (events: EngineEvent[], source: Source) => void}} options
 *   onSection, when given, takes each section's events in place of onEvents;
 *   `inflater`, whether large sections may go to the browser's own inflater;
 *   `textPieces`, the size of the pieces of a large section's text
 *   (TEXT_PIECE_BYTES unless given, or none with the browser's inflater;
 *   0 for none)
 * @returns {DecodePool}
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
  let closed = false;
  /** @type {Decoder[]} */
  const decoders = [];
  // Texts not yet given to a decoder, from `head` on: taken from the front
  // by moving `head`, since shifting a long array costs its length in some
  // browsers.
  /** @type {{id: number, buffer: ArrayBuffer}[]} */
  let waiting = [];
  let head = 0;
  /** @type {Map<number, Result>} by section, from 0 in file order */
  const results = new Map();
  let framed = 0;     // sections whose text has come
  let undecoded = 0;  // bytes of texts not yet decoded
  let delivered = 0;  // and passed on
  /** @type {{at: number, event: EngineEvent} | null} the framing engine's stop */
  let stopped = null;
  let framingDone = false;
  /** @type {(() => void)[]} */
  let resumes = [];
  /** @type {Decoder | null} the decoder of the section whose text comes in pieces */
  let streaming = null;

  /**
   * @param {'done' | 'failed'} state
   * @param {string | null} failure
   */
  const finish = (state, failure = null) => {
    if (finished) return;
    finished = true;
    stop.abort();
    // A run that is done keeps its decoding engines for their content.
    if (state !== 'done') close();
    settle({state, failure});
  };
  const close = () => {
    if (closed) return;
    closed = true;
    options.signal?.removeEventListener('abort', onAbort);
    for (const d of decoders) {
      d.worker.terminate();
      d.requests.end('The file has been closed.');
    }
  };
  const onAbort = () => {
    finish('failed', 'Cancelled.');
    close();
  };
  /** @type {Request} */
  const request = (engine, op, args, options) => {
    const d = decoders[engine];
    if (closed || !d) return Promise.reject(new Error('The file has been closed.'));
    return d.requests.ask(op, args, options);
  };
  /**
   * Decoding engine `d` cannot go on: what it was asked fails, and so does
   * the run while it goes.
   * @param {Decoder} d
   * @param {string} message
   */
  const died = (d, message) => {
    const reason = 'The decoder stopped: ' + message + '.';
    d.requests.end(reason);
    d.worker.terminate();
    finish('failed', reason);
  };

  /**
   * @param {EngineEvent[]} batch
   * @param {Source} source
   */
  const pass = (batch, source) => {
    if (options.onSection) options.onSection(batch, source);
    else options.onEvents(batch);
  };
  // Passes on, in file order, every section whose results are complete.
  const deliver = () => {
    while (!finished) {
      if (stopped && stopped.at === delivered) {
        pass([stopped.event], {engine: -1, key: -1});
        finish('done');
        return;
      }
      const result = results.get(delivered);
      if (!result || !result.done) break;
      results.delete(delivered);
      delivered++;
      for (const batch of result.batches) pass(batch, {engine: result.engine, key: delivered - 1});
      // A decoding engine that ran out of memory stops the run there, as
      // one engine doing it all would have.
      if (result.batches.some((b) => b.some((e) => e.kind === EventKind.STOPPED))) {
        finish('done');
        return;
      }
    }
    if (framingDone && delivered === framed) finish('done');
  };

  const blocked = () => undecoded >= WAITING_BYTES_PER_ENGINE * options.poolSize;
  const dispatch = () => {
    while (head < waiting.length && !finished) {
      let best = decoders[0];
      for (const d of decoders) if (d.queued < best.queued) best = d;
      if (best.queued >= QUEUE_PER_ENGINE) break;
      const engine = decoders.indexOf(best);
      /** @type {number[]} */
      const ids = [];
      /** @type {ArrayBuffer[]} */
      const buffers = [];
      let bytes = 0;
      while (head < waiting.length && ids.length < TEXT_BATCH_TEXTS &&
             (ids.length === 0 || bytes + waiting[head].buffer.byteLength <= TEXT_BATCH_BYTES)) {
        const text = waiting[head];
        head++;
        const result = results.get(text.id);
        if (result) result.engine = engine;
        ids.push(text.id);
        buffers.push(text.buffer);
        bytes += text.buffer.byteLength;
      }
      best.queued++;
      best.worker.postMessage({type: Message.DECODE, ids, buffers}, buffers);
    }
    if (head > 4096 && head * 2 > waiting.length) {
      waiting = waiting.slice(head);
      head = 0;
    }
    if (!blocked() && resumes.length > 0) {
      const now = resumes;
      resumes = [];
      for (const resume of now) resume();
    }
  };

  /**
   * The bytes of an event's text: a large one has a buffer of its own,
   * which can travel on as it is; a small one is a view of its batch.
   * @param {EngineEvent} e
   */
  const bufferOf = (e) => {
    const a = e.a;
    const whole = a.byteOffset === 0 && a.byteLength === a.buffer.byteLength;
    return /** @type {ArrayBuffer} */ (whole ? a.buffer : a.slice().buffer);
  };
  /**
   * A piece of the text of section `framed`: its decoder is the one least
   * busy at the first piece, and it decodes the pieces as they come.
   * @param {ArrayBuffer} buffer
   */
  const piece = (buffer) => {
    if (!streaming) {
      let best = decoders[0];
      for (const d of decoders) if (d.queued < best.queued) best = d;
      streaming = best;
      results.set(framed, {batches: [], done: false, engine: decoders.indexOf(best), size: 0});
    }
    undecoded += buffer.byteLength;
    streaming.worker.postMessage({type: Message.DECODE_PIECE, id: framed, buffer}, [buffer]);
  };
  /**
   * The rest of the text of section `framed`, after its pieces: to their
   * decoder, at once.
   * @param {ArrayBuffer} buffer
   */
  const rest = (buffer) => {
    const d = /** @type {Decoder} */ (streaming);
    streaming = null;
    const result = /** @type {Result} */ (results.get(framed));
    result.size = buffer.byteLength;
    undecoded += buffer.byteLength;
    d.queued++;
    d.worker.postMessage({type: Message.DECODE, ids: [framed], buffers: [buffer]}, [buffer]);
  };

  /** @param {EngineEvent[]} events */
  const onFramed = (events) => {
    for (const e of events) {
      if (e.kind === EventKind.TEXT_PIECE) {
        piece(bufferOf(e));
      } else if (e.kind === EventKind.TEXT_DROPPED) {
        streaming?.worker.postMessage({type: Message.DECODE_DROP, id: framed});
        streaming = null;
        results.delete(framed);
      } else if (e.kind === EventKind.TEXT && streaming) {
        rest(bufferOf(e));
        framed++;
      } else if (e.kind === EventKind.TEXT) {
        const buffer = bufferOf(e);
        results.set(framed, {batches: [], done: false, engine: -1, size: buffer.byteLength});
        undecoded += buffer.byteLength;
        waiting.push({id: framed, buffer});
        framed++;
      } else if (e.kind === EventKind.STOPPED) {
        stopped = {at: framed, event: e};
      }
    }
    dispatch();
    deliver();
  };

  /** @type {DecodePool} */
  const pool = {done, request, close, inflated: 0};
  if (options.signal?.aborted) {
    onAbort();
    return pool;
  }
  options.signal?.addEventListener('abort', onAbort);
  runEngine(blob, {
    ...options,
    mode: Mode.FRAME,
    only: 0,
    signal: stop.signal,
    onEvents: onFramed,
    // The browser's inflater, when it is on, takes a large section whole.
    textPieces: options.textPieces ?? (options.inflater ? 0 : TEXT_PIECE_BYTES),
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
    const decoder = {worker, queued: 0,
      requests: new EngineRequests((message, transfer) => worker.postMessage(message, transfer))};
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.type === Message.REPLY) {
        decoder.requests.answer(m);
        return;
      }
      if (m.type === Message.ERROR) {
        died(decoder, m.message);
        return;
      }
      if (finished) return;
      if (m.type === Message.PIECE_DECODED) {
        undecoded -= m.bytes;
        dispatch();
        return;
      }
      if (m.type === Message.EVENTS) {
        const events = readEvents(m);
        for (let k = 0, at = 0; k < m.marks.length; k += 2) {
          const count = m.marks[k + 1];
          results.get(m.marks[k])?.batches.push(events.slice(at, at + count));
          at += count;
        }
      } else if (m.type === Message.DECODED) {
        pool.inflated += m.inflated?.length ?? 0;
        for (const id of m.ids) {
          const result = results.get(id);
          if (result) {
            result.done = true;
            undecoded -= result.size;
          }
        }
        decoder.queued--;
        dispatch();
        deliver();
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      died(decoder, event.message || 'error');
    };
    worker.postMessage({type: Message.OPEN, mode: Mode.DECODE, name: options.name,
      keepAtMost: options.keepAtMost, only: 0, inflater: options.inflater ?? false});
    decoders.push(decoder);
  }
  return pool;
}
