// @ts-check
// A copy of a whole support file that is safe to share, made by the
// engine's C++ (rifcat/redact.h): the file and the key are copied into the
// engine's memory, the engine makes the copy and says what it replaced and
// left out, and the copy's bytes leave in a buffer of their own, which the
// reply transfers.
import {REDACT_CHOICE} from '../shared/protocol.js';
import {Fields, layoutsOf} from './answer_fields.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/protocol.js').RedactChoices} RedactChoices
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
 * The copy of `file` made by the engine open as `handle`.
 * @param {EngineModule} engine
 * @param {number} handle
 * @param {{file: ArrayBuffer, key: Uint8Array, keyFile: boolean, choices: RedactChoices}} args
 * @returns {{result: Redacted, transfer: Transferable[]}}
 */
export function redactCopy(engine, handle, {file, key, keyFile, choices}) {
  if (handle === 0) throw new Error('No engine is open to make the copy.');
  const e = engine;
  const words = withCopy(e, new Uint8Array(file), (fileAt) =>
    withCopy(e, key, (keyAt) => e._rifcat_redact(handle, fileAt, file.byteLength, keyAt, key.length,
        keyFile ? 1 : 0, choiceBits(choices)) >>> 0));
  if (words === 0) throw new Error('out of memory');
  try {
    const [answerAt, answerSize, copyAt, copySize] = new Uint32Array(e.HEAPU8.buffer, words, 4);
    const fields = new Fields(layoutsOf(e), e.HEAPU8, answerAt, answerSize);
    const line = () => fields.record('line').text;
    const failure = line();
    const summary = line();
    const sections = fields.f64();
    const changed = fields.f64();
    const replaced = Array.from({length: fields.count()}, () => ({kind: line(), count: fields.f64()}));
    const leftOut = Array.from({length: fields.count()}, () => ({name: line(), why: line()}));
    if (fields.at !== answerSize) {
      throw new Error(`The engine's answer holds ${answerSize} bytes, of which ${fields.at} were read.`);
    }
    const bytes = e.HEAPU8.slice(copyAt, copyAt + copySize);
    return {
      result: {failure: failure === '' ? null : failure, bytes, summary, sections, changed, replaced, leftOut},
      transfer: [bytes.buffer],
    };
  } finally {
    e._rifcat_redact_drop(handle);
  }
}
