// @ts-check
// The page's side of a redacted copy: the file is read here (a WebKit
// worker cannot read a File) and handed, with the key and the choices, to
// an engine in a worker of its own, which makes the copy in one call and
// answers its bytes. The worker is ended once it has answered, or at once
// when the AbortSignal fires, as a run of runEngine is: its work cannot be
// stopped otherwise, and its memory goes with it. Every call settles: with
// the copy, or with an Error that says why not (an AbortError when
// cancelled).
import {abortError, EngineRequests} from './engine_requests.js';
import {Message, Mode, Op} from '../../shared/protocol.js';

/**
 * @typedef {import('./engine_client.js').WorkerLike} WorkerLike
 * @typedef {import('../../shared/protocol.js').RedactChoices} RedactChoices
 * @typedef {import('../../shared/protocol.js').Redacted} Redacted
 * @typedef {{key: Uint8Array, keyFile: boolean, choices: RedactChoices, name: string,
 *            createWorker: () => WorkerLike, signal?: AbortSignal}} RedactOptions
 *   `key` the key's bytes, a key file's whole when `keyFile` (the engine
 *   drops its last line end); `name` the file's, for the engine's messages
 */

/**
 * The redacted copy of `blob`.
 * @param {Blob} blob
 * @param {RedactOptions} options
 * @returns {Promise<Redacted>}
 */
export async function redactFile(blob, options) {
  const {signal} = options;
  if (signal?.aborted) throw abortError();
  /** @type {ArrayBuffer} */
  let file;
  try {
    file = await blob.arrayBuffer();
  } catch (error) {
    throw new Error('The file could not be read: ' + /** @type {Error} */ (error).name + '.');
  }
  if (signal?.aborted) throw abortError();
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
  try {
    worker.postMessage({type: Message.OPEN, mode: Mode.DECODE, name: options.name, keepAtMost: -1, only: 0});
    // The file goes over, not a copy of it; the key is copied, for the
    // next copy made with it.
    return await requests.ask(Op.REDACT, {file, key: options.key, keyFile: options.keyFile,
      choices: {...options.choices}}, {transfer: [file], signal});
  } finally {
    worker.terminate();
  }
}
