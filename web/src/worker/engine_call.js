// @ts-check
// The questions that one call of the engine answers (shared/operations.js
// gives the call): the arguments copied in as the call takes them, the
// answer read by its reader.
import {READERS} from './answer_readers.js';

const encoder = new TextEncoder();

/**
 * The answer of the engine's call `call` given `args`: the texts, bytes
 * and numbers it takes copied into the engine's memory, freed after its
 * answer is read by its reader.
 * @param {import('./kept_content.js').KeptContent} kept
 * @param {import('../shared/operations.js').EngineCall} call
 * @param {Record<string, any>} args
 * @returns {unknown}
 */
export function engineCall(kept, call, args) {
  if (call.textOnly && !kept.isText(args.key)) return call.textOnly.reply;
  const e = kept.engine;
  /** @type {Uint8Array[]} */
  const copies = [];
  for (const [name, kind] of call.args) {
    if (kind === 'text') copies.push(encoder.encode(args[name]));
  }
  // Each copy at a place of its own, on a four-byte boundary.
  const size = copies.reduce((sum, c) => sum + ((c.length + 3) & ~3), 0);
  const p = copies.length === 0 ? 0 : e._malloc(Math.max(4, size));
  if (copies.length > 0 && p === 0) throw new Error('out of memory');
  try {
    let at = p;
    let copy = 0;
    /** @type {number[]} */
    const values = [];
    for (const [name, kind] of call.args) {
      if (kind === 'i32' || kind === 'f64') {
        values.push(args[name]);
      } else if (kind === 'bool') {
        values.push(args[name] ? 1 : 0);
      } else {
        const c = copies[copy++];
        e.HEAPU8.set(c, at);
        values.push(at, c.length);
        at += (c.length + 3) & ~3;
      }
    }
    const answer = e[/** @type {`_rifcat_${string}`} */ (`_${call.export}`)](kept.fileHandle(), ...values);
    if (answer === 0 && call.gone) throw new Error(call.gone);
    return kept.story.answer(answer, READERS[call.answer]);
  } finally {
    if (p !== 0) e._free(p);
  }
}
