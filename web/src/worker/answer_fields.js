// @ts-check
// An answer of the engine's, read field by field where it lies in the
// engine's memory: numbers little-endian, texts as UTF-8, and records as
// answers.js lays them out.
import {RECORDS} from '../shared/answers.js';

/** @typedef {import('../shared/protocol.js').Stamp} Stamp */

const utf8 = new TextDecoder('utf-8');

export class Fields {
  /**
   * @param {Uint8Array} heap
   * @param {number} at
   * @param {number} size
   */
  constructor(heap, at, size) {
    this.bytes = heap.subarray(at, at + size);
    this.view = new DataView(heap.buffer, heap.byteOffset + at, size);
    this.at = 0;
  }

  u8() {
    return this.view.getUint8(this.at++);
  }

  i32() {
    const v = this.view.getInt32(this.at, true);
    this.at += 4;
    return v;
  }

  f64() {
    const v = this.view.getFloat64(this.at, true);
    this.at += 8;
    return v;
  }

  text() {
    const n = this.i32() >>> 0;
    const t = utf8.decode(this.bytes.subarray(this.at, this.at + n));
    this.at += n;
    return t;
  }

  u32() {
    return this.i32() >>> 0;
  }

  /** @returns {Stamp | null} */
  stamp() {
    const found = this.u8() === 1;
    /** @type {Stamp} */
    const t = [this.i32(), this.i32(), this.i32(), this.i32(), this.i32(), this.i32()];
    return found ? t : null;
  }

  /** The time of a `time` field: seconds, NaN for none. */
  time() {
    return this.f64();
  }

  /**
   * The next record, laid out as RECORDS[name] says, as an object of its
   * fields.
   * @param {keyof typeof RECORDS} name
   * @returns {any}
   */
  record(name) {
    /** @type {Record<string, unknown>} */
    const out = {};
    for (const [field, type] of RECORDS[name]) out[field] = this[type]();
    return out;
  }

  /** The count before a list or an array. */
  count() {
    return this.record('count').n;
  }

  /**
   * `n` u32 after the fields read: a copy, since they need not lie on a
   * four-byte boundary.
   * @param {number} n
   */
  u32s(n) {
    const out = new Uint32Array(this.bytes.slice(this.at, this.at + 4 * n).buffer);
    this.at += 4 * n;
    return out;
  }
}
