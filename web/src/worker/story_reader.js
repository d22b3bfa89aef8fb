// @ts-check
// The story of the sections an engine keeps, read by the engine's C++
// (story.h, story_index.h): what each says of the file's clock, then the
// entries and facts of all of them dated by the file's clock, and the log's
// queries over those entries. The answers come packed, little-endian, in
// the engine's memory.
import {FACT_KEYS} from '../shared/protocol.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/protocol.js').Stamp} Stamp
 * @typedef {import('../shared/protocol.js').ClockLines} ClockLines
 * @typedef {import('../shared/protocol.js').StorySummary} StorySummary
 * @typedef {import('../shared/protocol.js').EntryFound} EntryFound
 * @typedef {import('../shared/protocol.js').StoryQuery} StoryQuery
 */

const utf8 = new TextDecoder('utf-8');
const encoder = new TextEncoder();

// Reads an answer field by field.
class Fields {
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

  /** @returns {Stamp | null} */
  stamp() {
    const found = this.u8() === 1;
    /** @type {Stamp} */
    const t = [this.i32(), this.i32(), this.i32(), this.i32(), this.i32(), this.i32()];
    return found ? t : null;
  }
}

export class StoryReader {
  /**
   * @param {EngineModule} engine
   * @param {() => number} fileHandle
   */
  constructor(engine, fileHandle) {
    this.engine = engine;
    this.fileHandle = fileHandle;
    this.size = 0;  // entries in the story last read
    this.clockKeys = 0;  // the sections asked what they say of the clock
  }

  /**
   * Calls `call` with `keys` copied into the engine's memory, and reads its
   * answer with `read`.
   * @template T
   * @param {number[]} keys
   * @param {(ids: number) => number} call
   * @param {(fields: Fields) => T} read
   * @returns {T}
   */
  withKeys(keys, call, read) {
    return this.withIds(keys, (ids) => this.answer(call(ids), read));
  }

  /**
   * `use` of `keys` copied into the engine's memory, freed after it.
   * @template T
   * @param {number[]} keys
   * @param {(ids: number) => T} use
   * @returns {T}
   */
  withIds(keys, use) {
    const e = this.engine;
    const ids = e._malloc(Math.max(4, keys.length * 4));
    if (ids === 0) throw new Error('out of memory');
    try {
      new Int32Array(e.HEAPU8.buffer, ids, keys.length).set(keys);
      return use(ids);
    } finally {
      e._free(ids);
    }
  }

  /**
   * @template T
   * @param {number} at where the engine put its answer's place and size
   * @param {(fields: Fields) => T} read
   * @returns {T}
   */
  answer(at, read) {
    if (at === 0) throw new Error('out of memory');
    const e = this.engine;
    const [place, size] = new Uint32Array(e.HEAPU8.buffer, at >>> 0, 2);
    return read(new Fields(e.HEAPU8, place, size));
  }

  /**
   * Calls `begin` with `keys` copied into the engine's memory.
   * @param {number[]} keys
   * @param {(ids: number) => number} begin false when the memory cannot be had
   */
  beginWith(keys, begin) {
    if (!this.withIds(keys, begin)) throw new Error('out of memory');
  }

  /**
   * Begins to look for what sections `keys` say of the clock; clockStep()
   * looks.
   * @param {number[]} keys
   */
  clockBegin(keys) {
    this.clockKeys = keys.length;
    this.beginWith(keys, (ids) => this.engine._rifcat_story_clock(this.fileHandle(), ids, keys.length));
  }

  /**
   * Looks through about `budget` more bytes: null while some remain, then
   * what each section says, in the order asked.
   * @param {number} budget
   * @returns {ClockLines[] | null}
   */
  clockStep(budget) {
    const status = this.engine._rifcat_story_clock_step(this.fileHandle(), budget);
    if (status === 1) return null;
    this.failIf(status);
    const n = this.clockKeys;
    return this.answer(this.engine._rifcat_story_answer(this.fileHandle()),
        (f) => Array.from({length: n}, () => ({date: f.stamp(), time: f.stamp(), exportHeader: f.stamp()})));
  }

  /**
   * Throws for a step's status other than done (0) or more (1).
   * @param {number} status
   */
  failIf(status) {
    if (status === -1) throw new Error('out of memory');
    if (status !== 0) throw new Error('No story is being read: a section of it was let go.');
  }

  /**
   * Begins to read the story of sections `keys`, dated by `clock`, in place
   * of the last one; step() reads it.
   * @param {number[]} keys
   * @param {Stamp | null} clock
   */
  begin(keys, clock) {
    const c = clock || [0, 0, 0, 0, 0, 0];
    this.size = 0;
    this.beginWith(keys, (ids) => this.engine._rifcat_story(this.fileHandle(), ids, keys.length, clock ? 1 : 0, ...c));
  }

  /**
   * Reads about `budget` more bytes of the story begun: null while some
   * remain, then the story.
   * @param {number} budget
   * @returns {StorySummary | null}
   */
  step(budget) {
    const status = this.engine._rifcat_story_step(this.fileHandle(), budget);
    if (status === 1) return null;
    this.failIf(status);
    return this.answer(this.engine._rifcat_story_answer(this.fileHandle()), (f) => {
      const entries = f.f64();
      const severities = [f.f64(), f.f64(), f.f64(), f.f64(), f.f64(), f.f64()];
      const first = f.f64();
      const last = f.f64();
      const count = f.i32();
      const facts = [];
      for (let k = 0; k < count; k++) {
        facts.push({section: f.i32(), key: FACT_KEYS[f.i32()], line: f.f64(), offset: f.f64(),
          value: f.text()});
      }
      this.size = entries;
      const times = new Float64Array(entries);
      for (let k = 0; k < entries; k++) times[k] = f.f64();
      const sections = new Int32Array(entries);
      for (let k = 0; k < entries; k++) sections[k] = f.i32();
      const kinds = f.bytes.slice(f.at, f.at + entries);
      return {entries, severities, first, last, facts, times, sections, kinds};
    });
  }

  /**
   * The places, in the story's order, of the entries that match `q`.
   * @param {StoryQuery} q
   * @returns {Uint32Array}
   */
  match(q) {
    const e = this.engine;
    const topics = encoder.encode(q.topics.join(','));
    const text = encoder.encode(q.text);
    const p = e._malloc(topics.length + text.length + 1);
    if (p === 0) throw new Error('out of memory');
    try {
      e.HEAPU8.set(topics, p);
      e.HEAPU8.set(text, p + topics.length);
      const at = e._rifcat_story_match(this.fileHandle(), q.severities, p, topics.length, p + topics.length,
          text.length, q.from === null ? 0 : 1, q.from ?? 0, q.to === null ? 0 : 1, q.to ?? 0);
      return this.answer(at, (f) => {
        const n = f.i32();
        // A copy, since the answer need not lie on a four-byte boundary.
        return new Uint32Array(f.bytes.slice(4, 4 + 4 * n).buffer);
      });
    } finally {
      e._free(p);
    }
  }

  /**
   * The entries at `places` of the story's order.
   * @param {number[]} places
   * @returns {EntryFound[]}
   */
  rows(places) {
    for (const k of places) {
      if (!(k >= 0 && k < this.size)) throw new Error('The story has no entry ' + k + '.');
    }
    return this.withKeys(places, (ids) => this.engine._rifcat_story_rows(this.fileHandle(), ids, places.length),
        (f) => places.map(() => ({section: f.i32(), line: f.f64(), offset: f.f64(), time: f.f64(),
          severity: f.i32(),
          written: f.text(), topics: f.text(), message: f.text()})));
  }

  /**
   * The menu paths of section `key`, when it is an export.
   * @param {number} key
   * @returns {import('../shared/protocol.js').OutlineItem[]}
   */
  outline(key) {
    return this.answer(this.engine._rifcat_story_outline(this.fileHandle(), key), (f) => {
      const n = f.i32();
      const items = [];
      for (let k = 0; k < n; k++) items.push({line: f.f64(), offset: f.f64(), lines: f.f64(), path: f.text()});
      return items;
    });
  }
}
