// @ts-check
// An answer of the engine's, read field by field where it lies in the
// engine's memory: numbers little-endian, texts as UTF-8, and records as
// the engine lays them out (rifcat/answers.h, which it hands over as text).

/**
 * @typedef {import('../shared/story_types.js').Stamp} Stamp
 * @typedef {'u8' | 'i32' | 'u32' | 'f64' | 'time' | 'text' | 'maybe' | 'stamp'} FieldType
 * @typedef {Record<string, [string, FieldType][]>} Layouts each record's fields, in order
 */

const utf8 = new TextDecoder('utf-8');
const TYPES = ['u8', 'i32', 'u32', 'f64', 'time', 'text', 'maybe', 'stamp'];

/**
 * The records' layouts, from the engine's text of them
 * ("name=field:type,...;...").
 * @param {string} text
 * @returns {Layouts}
 */
export function parseLayouts(text) {
  /** @type {Layouts} */
  const layouts = {};
  for (const record of text.split(';')) {
    const [name, fields] = record.split('=');
    layouts[name] = fields.split(',').map((f) => {
      const [field, type] = f.split(':');
      if (!TYPES.includes(type)) throw new Error(`The engine lays a field out as "${type}".`);
      return [field, /** @type {FieldType} */ (type)];
    });
  }
  return layouts;
}

/**
 * The layouts of `engine`'s answers.
 * @param {import('./engine_host.js').EngineModule} engine
 */
export function layoutsOf(engine) {
  const p = engine._malloc(4);
  if (p === 0) throw new Error('out of memory');
  try {
    const at = engine._rifcat_answer_layout(p) >>> 0;
    const size = new Uint32Array(engine.HEAPU8.buffer, p, 1)[0];
    return parseLayouts(utf8.decode(engine.HEAPU8.subarray(at, at + size)));
  } finally {
    engine._free(p);
  }
}

export class Fields {
  /**
   * @param {Layouts} layouts
   * @param {Uint8Array} heap
   * @param {number} at
   * @param {number} size
   */
  constructor(layouts, heap, at, size) {
    this.layouts = layouts;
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

  /** A text that may be left out: null then. */
  maybe() {
    return this.u8() === 1 ? this.text() : null;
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
   * The next record, laid out as the engine says, as an object of its
   * fields.
   * @param {string} name
   * @returns {any}
   */
  record(name) {
    const layout = this.layouts[name];
    if (!layout) throw new Error(`The engine lays out no record "${name}".`);
    /** @type {Record<string, unknown>} */
    const out = {};
    for (const [field, type] of layout) out[field] = this[type]();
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
