// @ts-check
// A copy of a support file that is safe to share, made by the engine's C++
// (rifcat/redact.h) a part at a time, so that the page spreads the parts
// over engines: where to cut the file, what a part teaches, a part's copy,
// and the copy's last section. The bytes given are copied into the
// engine's memory; what it answers leaves in buffers of their own, which
// the reply transfers. What one engine hands another (the values taught,
// what a part said) is bytes that only the engine reads.
import {REDACT_CHOICE} from '../shared/protocol.js';
import {Fields, layoutsOf} from './answer_fields.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/protocol.js').RedactChoices} RedactChoices
 * @typedef {import('../shared/protocol.js').RedactedPart} RedactedPart
 * @typedef {import('../shared/protocol.js').Redacted} Redacted
 */

/**
 * The choices as the engine takes them, a bit each.
 * @param {RedactChoices} choices
 */
export function choiceBits(choices) {
  let bits = 0;
  for (const [name, bit] of Object.entries(REDACT_CHOICE)) {
    if (choices[/** @type {keyof RedactChoices} */ (name)]) bits |= bit;
  }
  return bits;
}

/**
 * `bytes` copied into the engine's memory for `use`, freed after it.
 * @template T
 * @param {EngineModule} engine
 * @param {Uint8Array} bytes
 * @param {(at: number) => T} use
 * @returns {T}
 */
function withCopy(engine, bytes, use) {
  const at = engine._malloc(Math.max(1, bytes.length));
  if (at === 0) throw new Error(`out of memory for ${bytes.length.toLocaleString('en-US')} bytes`);
  try {
    engine.HEAPU8.set(bytes, at);
    return use(at);
  } finally {
    engine._free(at);
  }
}

/**
 * Reads the answer that `call` leaves (six words: the answer, the bytes,
 * the saying) with `read`, and lets it go.
 * @template T
 * @param {EngineModule} e
 * @param {number} handle
 * @param {() => number} call
 * @param {(fields: Fields, bytes: Uint8Array, said: Uint8Array) => T} read
 * @returns {T}
 */
function answered(e, handle, call, read) {
  const words = call() >>> 0;
  if (words === 0) throw new Error('out of memory');
  try {
    const [answerAt, answerSize, bytesAt, bytesSize, saidAt, saidSize] = new Uint32Array(e.HEAPU8.buffer, words, 6);
    const fields = new Fields(layoutsOf(e), e.HEAPU8, answerAt, answerSize);
    const result = read(fields, e.HEAPU8.slice(bytesAt, bytesAt + bytesSize), e.HEAPU8.slice(saidAt, saidAt + saidSize));
    if (fields.at !== answerSize) {
      throw new Error(`The engine's answer holds ${answerSize} bytes, of which ${fields.at} were read.`);
    }
    return result;
  } finally {
    e._rifcat_redact_drop(handle);
  }
}

/**
 * The end of an answer of a part or of the copy: sections, changes,
 * counts and the sections left out.
 * @param {Fields} fields
 */
function copySaid(fields) {
  const line = () => fields.record('line').text;
  const sections = fields.f64();
  const changed = fields.f64();
  const replaced = Array.from({length: fields.count()}, () => ({kind: line(), count: fields.f64()}));
  const leftOut = Array.from({length: fields.count()}, () => ({name: line(), why: line()}));
  return {sections, changed, replaced, leftOut};
}

/** @param {EngineModule} e @param {number} handle */
function needsOpen(e, handle) {
  if (handle === 0) throw new Error('No engine is open to make the copy.');
  return e;
}

/**
 * Where to cut `file` into about `parts` parts; the file goes back.
 * @param {EngineModule} engine
 * @param {number} handle
 * @param {{file: ArrayBuffer, parts: number}} args
 * @returns {{result: {cuts: number[], file: ArrayBuffer}, transfer: Transferable[]}}
 */
export function redactCuts(engine, handle, {file, parts}) {
  const e = needsOpen(engine, handle);
  const cuts = withCopy(e, new Uint8Array(file), (at) => {
    const words = e._rifcat_redact_cuts(handle, at, file.byteLength, parts) >>> 0;
    if (words === 0) throw new Error('out of memory');
    const count = new Uint32Array(e.HEAPU8.buffer, words, 1)[0];
    return Array.from(new Uint32Array(e.HEAPU8.buffer, words + 4, count));
  });
  e._rifcat_redact_drop(handle);
  return {result: {cuts, file}, transfer: [file]};
}

/**
 * What a part of a file teaches: bytes for every part's redact().
 * @param {EngineModule} engine
 * @param {number} handle
 * @param {{file: ArrayBuffer, choices: RedactChoices}} args
 * @returns {{result: {failure: string | null, taught: Uint8Array}, transfer: Transferable[]}}
 */
export function redactLearn(engine, handle, {file, choices}) {
  const e = needsOpen(engine, handle);
  return withCopy(e, new Uint8Array(file), (at) => answered(e, handle,
      () => e._rifcat_redact_learn(handle, at, file.byteLength, choiceBits(choices)),
      (fields, taught) => {
        const failure = fields.record('line').text;
        return {result: {failure: failure === '' ? null : failure, taught}, transfer: [taught.buffer]};
      }));
}

/**
 * A part's copy, with what every part taught (their bytes one after
 * another, in file order).
 * @param {EngineModule} engine
 * @param {number} handle
 * @param {{file: ArrayBuffer, key: Uint8Array, keyFile: boolean, choices: RedactChoices, taught: Uint8Array}} args
 * @returns {{result: RedactedPart, transfer: Transferable[]}}
 */
export function redactPart(engine, handle, {file, key, keyFile, choices, taught}) {
  const e = needsOpen(engine, handle);
  return withCopy(e, new Uint8Array(file), (fileAt) => withCopy(e, key, (keyAt) => withCopy(e, taught,
      (taughtAt) => answered(e, handle, () => e._rifcat_redact(handle, fileAt, file.byteLength, keyAt, key.length,
          keyFile ? 1 : 0, choiceBits(choices), taughtAt, taught.length), (fields, bytes, said) => {
        const failure = fields.record('line').text;
        const rest = copySaid(fields);
        return {
          result: {failure: failure === '' ? null : failure, bytes, said, ...rest},
          transfer: [bytes.buffer, said.buffer],
        };
      }))));
}

/**
 * The copy's last section and what the whole copy replaced and left out,
 * from what its parts said (their bytes one after another, in file order).
 * @param {EngineModule} engine
 * @param {number} handle
 * @param {{choices: RedactChoices, said: Uint8Array}} args
 * @returns {{result: Redacted, transfer: Transferable[]}}
 */
export function redactFinish(engine, handle, {choices, said}) {
  const e = needsOpen(engine, handle);
  return withCopy(e, said, (at) => answered(e, handle,
      () => e._rifcat_redact_finish(handle, choiceBits(choices), at, said.length), (fields, bytes) => {
        const failure = fields.record('line').text;
        const summary = fields.record('line').text;
        const rest = copySaid(fields);
        return {
          result: {failure: failure === '' ? null : failure, bytes, summary, ...rest},
          transfer: [bytes.buffer],
        };
      }));
}
