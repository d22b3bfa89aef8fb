// @ts-check
// An engine in a worker of its own, made for some work and ended after it:
// what the work needs of memory goes with the worker, where an engine that
// keeps a file's sections would hold it as long as they are open (a wasm
// memory never shrinks). The redacted copy's engines are such, and so is
// the one that merges the story's orders.
import {EngineRequests} from './engine_requests.js';
import {Message, Mode, transferOf} from '../../shared/protocol.js';

/**
 * @typedef {import('./engine_client.js').WorkerLike} WorkerLike
 * @typedef {import('../../shared/protocol.js').Ops} Ops
 * @typedef {import('../../shared/protocol.js').OpName} OpName
 * @typedef {{ask: <K extends OpName>(op: K, args: Ops[K][0]) => Promise<Ops[K][1]>, end: (reason?: string) => void}} EngineApart
 *   `ask` hands over the buffers the table of operations names; every
 *   question settles, with an Error (`reason`) once the engine has stopped
 *   or ended
 */

/**
 * @param {{createWorker: () => WorkerLike, name: string, signal?: AbortSignal}} options
 *   `name` the file's, for the engine's messages; `signal` cancels each
 *   question asked
 * @returns {EngineApart}
 */
export function engineApart(options) {
  const worker = options.createWorker();
  const requests = new EngineRequests((message, transfer) => worker.postMessage(message, transfer));
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === Message.REPLY) requests.answer(m);
    else if (m.type === Message.ERROR) requests.end('The engine stopped: ' + m.message + '.');
  };
  worker.onerror = (event) => {
    event.preventDefault();
    requests.end('The engine stopped: ' + (event.message || 'error') + '.');
  };
  worker.postMessage({type: Message.OPEN, mode: Mode.DECODE, name: options.name, keepAtMost: -1, only: 0});
  return {
    ask: (op, args) => requests.ask(op, args,
        {transfer: transferOf(op, /** @type {Record<string, unknown>} */ (args)), signal: options.signal}),
    end: (reason = 'The engine has ended.') => {
      worker.terminate();
      requests.end(reason);
    },
  };
}
