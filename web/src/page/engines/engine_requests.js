// @ts-check
// The requests to one engine's worker, each of which settles: with its
// answer, with an Error that says what failed in the worker, or, once the
// engine is gone (closed, or failed outside a request), with why. A request
// whose AbortSignal fires is rejected at once with an AbortError, and the
// worker drops it if it has not begun it.
import {Message} from '../../shared/protocol.js';

/**
 * @typedef {import('../../shared/protocol.js').Ops} Ops
 * @typedef {import('../../shared/protocol.js').OpName} OpName
 * @typedef {{transfer?: Transferable[], signal?: AbortSignal}} AskOptions
 * @typedef {{req: number, result?: unknown, error?: string}} Reply
 */

// The rejection of a request whose signal fired.
export function abortError() {
  const error = new Error('The request was cancelled.');
  error.name = 'AbortError';
  return error;
}

/** @param {unknown} error */
export const isAbort = (error) => error instanceof Error && error.name === 'AbortError';

export class EngineRequests {
  /** @param {(message: object, transfer: Transferable[]) => void} post to the worker */
  constructor(post) {
    this.post = post;
    this.next = 1;
    /** @type {Map<number, {resolve: (result: any) => void, reject: (error: Error) => void}>} */
    this.pending = new Map();
    /** @type {string | null} why the engine is gone */
    this.gone = null;
  }

  /**
   * @template {OpName} K
   * @param {K} op
   * @param {Ops[K][0]} args
   * @param {AskOptions} [options]
   * @returns {Promise<Ops[K][1]>}
   */
  ask(op, args, options = {}) {
    const {transfer = [], signal} = options;
    return new Promise((resolve, reject) => {
      if (this.gone !== null) {
        reject(new Error(this.gone));
        return;
      }
      if (signal?.aborted) {
        reject(abortError());
        return;
      }
      const req = this.next++;
      const onAbort = () => {
        if (!this.pending.delete(req)) return;
        this.post({type: Message.CANCEL, req}, []);
        reject(abortError());
      };
      signal?.addEventListener('abort', onAbort, {once: true});
      this.pending.set(req, {
        resolve: (result) => {
          signal?.removeEventListener('abort', onAbort);
          resolve(result);
        },
        reject: (error) => {
          signal?.removeEventListener('abort', onAbort);
          reject(error);
        },
      });
      try {
        this.post({type: Message.REQUEST, req, op, args}, transfer);
      } catch (error) {
        // A buffer that cannot be transferred, or a worker that is gone.
        this.pending.get(req)?.reject(error instanceof Error ? error : new Error(String(error)));
        this.pending.delete(req);
      }
    });
  }

  /** @param {Reply} reply the worker's answer */
  answer(reply) {
    const r = this.pending.get(reply.req);
    if (!r) return;  // cancelled meanwhile
    this.pending.delete(reply.req);
    if (reply.error !== undefined) r.reject(new Error(reply.error));
    else r.resolve(reply.result);
  }

  /**
   * The engine is gone: everything pending, and everything asked later, is
   * rejected with `reason`.
   * @param {string} reason
   */
  end(reason) {
    if (this.gone !== null) return;
    this.gone = reason;
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const r of pending) r.reject(new Error(reason));
  }
}
