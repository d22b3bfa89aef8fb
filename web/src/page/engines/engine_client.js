// @ts-check
// The page's side of a decoding run: a worker of its own, the file read in
// pieces with a few reads in flight, the pieces handed over in file order
// and no faster than the worker frames them, and what comes back passed on.
// Cancelled through an AbortSignal, which ends the worker at once.
import {Message, Mode, readEvents} from '../../shared/protocol.js';

// Bytes per read of the file. Each read costs a few milliseconds whatever
// its size, so large pieces read fastest. Four are in flight at a time, so
// that the worker never waits for the next one to be read.
export const PIECE_SIZE = 8 << 20;
export const PIECES_IN_FLIGHT = 4;

/**
 * @typedef {Pick<Worker, 'postMessage' | 'terminate' | 'onmessage' | 'onerror'>} WorkerLike
 * @typedef {{state: 'done' | 'failed', failure: string | null}} RunResult
 * @typedef {{
 *   name: string,
 *   keepAtMost: number,
 *   only?: number,
 *   onEvents: (events: import('../../shared/protocol.js').EngineEvent[]) => void,
 *   onFed?: (bytes: number) => void,
 *   signal?: AbortSignal,
 *   createWorker: () => WorkerLike,
 *   pieceSize?: number,
 *   mode?: string,
 *   throttle?: Throttle,
 *   textPieces?: number,
 * }} RunOptions
 *   `mode` is the engine's way (Mode.INLINE unless given); `throttle`, when
 *   given, holds back further reads of the file while it is blocked;
 *   `textPieces`, for a framing engine, the size of the pieces in which a
 *   large section's text is handed on while it is read (none when 0)
 * @typedef {{blocked(): boolean, whenFree(resume: () => void): void}} Throttle
 */

/**
 * Runs the engine over `blob`. Settles with the state 'done', or 'failed'
 * and the reason ("Cancelled." when `signal` was aborted).
 * @param {Blob} blob
 * @param {RunOptions} options
 * @returns {Promise<RunResult>}
 */
export function runEngine(blob, options) {
  const pieceSize = options.pieceSize || PIECE_SIZE;
  const worker = options.createWorker();
  let next = 0;  // the next offset to read
  /** @type {Promise<ArrayBuffer>[]} pieces being read, in file order */
  const reads = [];
  let inWorker = 0;  // pieces sent and not yet framed
  let posting = false;
  let finishSent = false;
  let finished = false;
  /** @type {(result: RunResult) => void} */
  let settle = () => {};
  /** @type {Promise<RunResult>} */
  const done = new Promise((resolve) => {
    settle = resolve;
  });
  const onAbort = () => finish('failed', 'Cancelled.');
  /**
   * @param {'done' | 'failed'} state
   * @param {string | null} failure
   */
  const finish = (state, failure = null) => {
    if (finished) return;
    finished = true;
    worker.terminate();
    options.signal?.removeEventListener('abort', onAbort);
    settle({state, failure});
  };
  // Reads may finish in any order; the pieces go to the worker in file
  // order, one poster at a time.
  const postInOrder = async () => {
    if (posting) return;
    posting = true;
    while (reads.length > 0 && !finished) {
      let buffer;
      try {
        buffer = await reads[0];
      } catch (error) {
        finish('failed', 'The file could not be read: ' + /** @type {Error} */ (error).name + '.');
        break;
      }
      reads.shift();
      if (finished) break;
      inWorker++;
      worker.postMessage({type: Message.PIECE, buffer}, [buffer]);
    }
    posting = false;
    if (!finished && !finishSent && next >= blob.size && reads.length === 0 && inWorker === 0) {
      finishSent = true;
      worker.postMessage({type: Message.FINISH});
    }
  };
  const readMore = () => {
    if (options.throttle?.blocked() && next < blob.size) {
      options.throttle.whenFree(readMore);
      return;
    }
    while (reads.length + inWorker < PIECES_IN_FLIGHT && next < blob.size) {
      const a = next;
      next = Math.min(blob.size, a + pieceSize);
      reads.push(blob.slice(a, next).arrayBuffer());
    }
    postInOrder();
  };
  worker.onmessage = (event) => {
    const m = event.data;
    if (finished) return;
    if (m.type === Message.EVENTS) {
      options.onEvents(readEvents(m));
    } else if (m.type === Message.FED) {
      inWorker--;
      if (options.onFed) options.onFed(m.bytes);
      readMore();
    } else if (m.type === Message.DONE) {
      finish('done');
    } else if (m.type === Message.ERROR) {
      finish('failed', 'The decoder stopped: ' + m.message + '.');
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    finish('failed', 'The decoder stopped: ' + (event.message || 'error') + '.');
  };
  if (options.signal?.aborted) {
    onAbort();
    return done;
  }
  options.signal?.addEventListener('abort', onAbort);
  worker.postMessage({type: Message.OPEN, mode: options.mode || Mode.INLINE, name: options.name,
    keepAtMost: options.keepAtMost, only: options.only || 0, pieceBytes: options.textPieces || 0});
  readMore();
  return done;
}
