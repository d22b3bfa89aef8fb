// @ts-check
// The page's side of a redacted copy: the file is read here (a WebKit
// worker cannot read a File) and its parts are spread over engines, each
// in a worker of its own: one engine says where to cut the file (at its
// sections), each part is learned from and redacted in an engine of its
// own with what every part taught, and the first engine makes the copy's
// last section from what the parts said; the copy is the parts' copies
// and that section, in file order, the bytes one engine would make of the
// whole file. The workers are ended once the copy is made, or at once when
// the AbortSignal fires, as a run of runEngine is: their work cannot be
// stopped otherwise, and their memory goes with them. Every call settles:
// with the copy, or with an Error that says why not (an AbortError when
// cancelled).
import {engineApart} from './engine_apart.js';
import {abortError} from './engine_requests.js';
import {Op} from '../../shared/protocol.js';

/**
 * @typedef {import('./engine_client.js').WorkerLike} WorkerLike
 * @typedef {import('../../shared/protocol.js').RedactChoices} RedactChoices
 * @typedef {import('../../shared/protocol.js').Redacted} Redacted
 * @typedef {{key: Uint8Array, keyFile: boolean, choices: RedactChoices, name: string,
 *            createWorker: () => WorkerLike, parts?: number, partsFrom?: number,
 *            signal?: AbortSignal}} RedactOptions
 *   `key` the key's bytes, a key file's whole when `keyFile` (the engine
 *   drops its last line end); `name` the file's, for the engine's messages;
 *   `parts` how many engines share the work (1 by default), for a file of
 *   `partsFrom` bytes or more (PARTS_FROM by default)
 */

// A file smaller than this is copied by one engine: more would cost more
// in workers than they save.
export const PARTS_FROM = 8 << 20;

/**
 * `pieces` one after another.
 * @param {Uint8Array[]} pieces
 */
function joined(pieces) {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/**
 * The redacted copy of `blob`.
 * @param {Blob} blob
 * @param {RedactOptions} options
 * @returns {Promise<Redacted>}
 */
export async function redactFile(blob, options) {
  const {signal, choices} = options;
  if (signal?.aborted) throw abortError();
  /** @type {ArrayBuffer} */
  let file;
  try {
    file = await blob.arrayBuffer();
  } catch (error) {
    throw new Error('The file could not be read: ' + /** @type {Error} */ (error).name + '.');
  }
  if (signal?.aborted) throw abortError();
  const engines = [engineApart(options)];
  /** @param {string} failure @returns {Redacted} */
  const failed = (failure) => ({failure, bytes: new Uint8Array(0), summary: '', sections: 0, changed: 0,
    replaced: [], leftOut: []});
  try {
    // The file goes over and back, not a copy of it.
    let cuts = /** @type {number[]} */ ([]);
    const parts = Math.max(1, Math.min(8, options.parts ?? 1));
    if (parts > 1 && file.byteLength >= (options.partsFrom ?? PARTS_FROM)) {
      ({cuts, file} = await engines[0].ask(Op.REDACT_CUTS, {file, parts}));
    }
    const bounds = [0, ...cuts, file.byteLength];
    const pieces = bounds.slice(1).map((end, k) => (bounds.length === 2 ? file : file.slice(bounds[k], end)));
    while (engines.length < pieces.length) engines.push(engineApart(options));
    // Each part is learned from in a copy of it, and redacted in itself.
    let taught = new Uint8Array(0);
    if (choices.serials || choices.identity) {
      const learned = await Promise.all(pieces.map((piece, k) => engines[k].ask(Op.REDACT_LEARN, {file: piece, choices})));
      const failure = learned.find((l) => l.failure !== null)?.failure;
      if (failure) return failed(failure);
      taught = joined(learned.map((l) => l.taught));
    }
    const made = await Promise.all(pieces.map((piece, k) => engines[k].ask(Op.REDACT,
        {file: piece, key: options.key, keyFile: options.keyFile, choices: {...choices}, taught})));
    const failure = made.find((m) => m.failure !== null)?.failure;
    if (failure) return failed(failure);
    const whole = await engines[0].ask(Op.REDACT_FINISH, {choices: {...choices}, said: joined(made.map((m) => m.said))});
    if (whole.failure !== null) return failed(whole.failure);
    return {...whole, bytes: joined([...made.map((m) => m.bytes), whole.bytes])};
  } finally {
    for (const engine of engines) engine.end();
  }
}
