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
import {engineApart} from './engine_apart.js';
import {runEngine} from './engine_client.js';
import {EngineRequests} from './engine_requests.js';
import {InFileOrder} from './in_file_order.js';
import {TextDispatch} from './text_dispatch.js';
import {EventKind, Message, Mode, readEvents} from '../../shared/protocol.js';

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
 * @typedef {import('./in_file_order.js').Source} Source
 * @typedef {<K extends OpName>(engine: number, op: K, args: Ops[K][0],
 *            options?: import('./engine_requests.js').AskOptions) => Promise<Ops[K][1]>} Request
 * @typedef {<K extends OpName>(op: K, args: Ops[K][0]) => Promise<Ops[K][1]>} Apart
 * @typedef {{done: Promise<RunResult>, request: Request, apart: Apart, close: () => void, inflated: number}} DecodePool
 *   `request` asks a decoding engine about the content it keeps; `apart`
 *   asks an engine made for the question and ended once it answers, for
 *   work whose memory no engine that keeps sections should hold; `inflated`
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
 *   `textPieces`, the size of the pieces in which a large section's text
 *   goes to its engine while it is framed (none when 0 or not given, and
 *   with the browser's inflater)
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
  const texts = new TextDispatch(decoders, options.poolSize);
  const order = new InFileOrder((batch, source) => {
    if (options.onSection) options.onSection(batch, source);
    else options.onEvents(batch);
  });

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
    for (const engine of apartEngines) engine.end('The file has been closed.');
    apartEngines.clear();
  };
  const onAbort = () => {
    finish('failed', 'Cancelled.');
    close();
  };
  /** @type {Set<import('./engine_apart.js').EngineApart>} */
  const apartEngines = new Set();
  /** @type {Apart} */
  const apart = (op, args) => {
    if (closed) return Promise.reject(new Error('The file has been closed.'));
    const engine = engineApart({createWorker: options.createWorker, name: options.name});
    apartEngines.add(engine);
    const end = () => {
      apartEngines.delete(engine);
      engine.end();
    };
    const asked = engine.ask(op, args);
    asked.then(end, end);
    return asked;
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
  // Passes on what is complete, and sends what waits.
  const deliver = () => {
    if (!finished && order.deliver()) finish('done');
  };
  const dispatch = () => {
    if (finished) return;
    texts.dispatch((id, engine) => {
      const result = order.get(id);
      if (result) result.engine = engine;
    });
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

  /** @param {EngineEvent[]} events */
  const onFramed = (events) => {
    for (const e of events) {
      if (e.kind === EventKind.TEXT_PIECE) {
        const first = !texts.inPieces();
        const engine = texts.piece(order.framed, bufferOf(e));
        if (first) order.begin(engine, 0);
      } else if (e.kind === EventKind.TEXT_DROPPED) {
        texts.drop(order.framed);
        order.drop();
      } else if (e.kind === EventKind.TEXT) {
        const buffer = bufferOf(e);
        if (texts.inPieces()) {
          /** @type {import('./in_file_order.js').Result} */ (order.get(order.framed)).size = buffer.byteLength;
          texts.rest(order.framed, buffer);
        } else {
          texts.push(order.begin(-1, buffer.byteLength), buffer);
        }
        order.complete();
      } else if (e.kind === EventKind.STOPPED) {
        order.stop(e);
      }
    }
    dispatch();
    deliver();
  };

  /** @type {DecodePool} */
  const pool = {done, request, apart, close, inflated: 0};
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
    textPieces: options.inflater ? 0 : options.textPieces ?? 0,
    throttle: {blocked: () => texts.blocked(), whenFree: (resume) => texts.whenFree(resume)},
  }).then(({state, failure}) => {
    if (finished) return;
    if (state === 'failed') {
      finish('failed', failure);
      return;
    }
    order.framingEnded();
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
        texts.decodedBytes(m.bytes);
        dispatch();
        return;
      }
      if (m.type === Message.EVENTS) {
        const events = readEvents(m);
        for (let k = 0, at = 0; k < m.marks.length; k += 2) {
          const count = m.marks[k + 1];
          order.events(m.marks[k], events.slice(at, at + count));
          at += count;
        }
      } else if (m.type === Message.DECODED) {
        pool.inflated += m.inflated?.length ?? 0;
        let bytes = 0;
        for (const id of m.ids) bytes += order.decoded(id);
        texts.decodedBytes(bytes, decoder);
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
