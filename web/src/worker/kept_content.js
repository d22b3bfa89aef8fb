// @ts-check
// The content a decoding engine keeps, as its worker reads it for the page:
// bytes, the rows of a layout, the row of an offset, binary detection and
// search. The content lies in the engine's memory, which moves when it
// grows, so every request takes a fresh view of it.
import {looksBinary} from '../shared/binary_content.js';
import {ASCII_FOLD, ByteSearch} from './byte_search.js';
import {Bytes, sameBytes} from '../shared/bytes.js';
import {hunksOf, lineStarts, unifiedDiff, wholeRuns} from '../shared/comparison.js';
import {CompareWord, Op} from '../shared/protocol.js';
import {StoryReader} from './story_reader.js';
import {RowIndex} from './row_index.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/protocol.js').Request} Request
 * @typedef {{result: unknown, transfer: Transferable[]}} ContentReply
 */

// The bytes the first slice of a layout indexes, then each slice after it:
// the first screen of any section is drawn after the first, and a worker
// goes on with other requests between the others.
const FIRST_SLICE = 2 * 2 ** 20;
const SLICE = 32 * 2 ** 20;
// The content a story request reads at most, a few milliseconds' work.
const STORY_SLICE = 2 ** 19;
// The kernel's state words, and the checkpoints it writes a call at most.
const STATE_WORDS = 5;
const SCAN_CAP = 4096;

/**
 * @param {RowIndex} index
 * @returns {import('../shared/protocol.js').Layout}
 */
function layoutOf(index) {
  return {rows: index.estimatedRows(), lastLine: index.estimatedLastLine(), complete: index.complete};
}

export class KeptContent {
  /**
   * @param {EngineModule} engine
   * @param {() => number} fileHandle the engine's handle for the file open
   * @param {import('./search_kernel.js').Kernel | null} kernel the SIMD search,
   *   or null for the plain one
   */
  constructor(engine, fileHandle, kernel) {
    this.engine = engine;
    this.fileHandle = fileHandle;
    this.kernel = kernel;
    /** @type {Map<number, RowIndex>} the latest layout of each section */
    this.layouts = new Map();
    /** @type {Map<number, Uint32Array>} where each line starts, for the sections diffed */
    this.lineIndex = new Map();
    this.story = new StoryReader(engine, fileHandle);
    // The sections asked what they say of the clock, and those of them that
    // show as text.
    /** @type {{keys: number[], texts: number[]}} */
    this.clockAsked = {keys: [], texts: []};
    // The kernel's state and checkpoints while it counts rows, made once.
    this.rowScratch = 0;
  }

  /**
   * Whether section `key` shows as text (the hex view's rule): only such
   * sections have a story.
   * @param {number} key
   */
  isText(key) {
    const view = this.viewOf(key);
    return view.length > 0 && !looksBinary(view.subarray(0, 65536));
  }

  /**
   * Section `key`'s content, a view of the memory as it is now: it is
   * gone once the memory grows, so it is used before anything is
   * allocated.
   * @param {number} key
   */
  viewOf(key) {
    const e = this.engine;
    const p = e._rifcat_kept(this.fileHandle(), key) >>> 0;
    return p === 0 ? new Uint8Array(0) : e.HEAPU8.subarray(p, p + e._rifcat_kept_size(this.fileHandle(), key));
  }

  /**
   * The kernel's count of the rows of section `key`, where it lies; null
   * without the kernel, or when its scratch memory cannot be had.
   * @param {number} key
   * @param {number} width
   * @returns {import('./row_index.js').RowScan | null}
   */
  rowScan(key, width) {
    const kernel = this.kernel;
    const e = this.engine;
    if (!kernel) return null;
    if (this.rowScratch === 0) this.rowScratch = e._malloc(4 * (STATE_WORDS + 3 * SCAN_CAP));
    const scratch = this.rowScratch;
    if (scratch === 0) return null;
    return (state, budget) => {
      // A view made anew each time: the memory may have grown meanwhile.
      const words = new Uint32Array(e.HEAPU8.buffer, scratch, STATE_WORDS + 3 * SCAN_CAP);
      words[0] = state.p;
      words[1] = state.line;
      words[2] = state.rows;
      words[3] = state.continued ? 1 : 0;
      words[4] = state.lastLine;
      const at = e._rifcat_kept(this.fileHandle(), key) >>> 0;
      const n = e._rifcat_kept_size(this.fileHandle(), key);
      const written = at === 0 ? 0 : kernel.rows(at, n, width, scratch, budget, scratch + 4 * STATE_WORDS,
          SCAN_CAP) >>> 0;
      if (at === 0) words[0] = n;
      [state.p, state.line, state.rows] = [words[0], words[1], words[2]];
      state.continued = words[3] === 1;
      state.lastLine = words[4];
      return words.slice(STATE_WORDS, STATE_WORDS + 3 * written);
    };
  }

  /**
   * Section `key`'s content as a Bytes, a view of the memory as it is now.
   * @param {number} key
   */
  bytesOf(key) {
    return new Bytes(this.viewOf(key));
  }

  /**
   * Answers one request; a fault in it is thrown to the caller.
   * @param {Request} r
   * @returns {ContentReply}
   */
  handle(r) {
    const none = {result: null, transfer: []};
    switch (r.op) {
      case Op.BYTES: {
        const {key, offset, length} = r.args;
        const bytes = this.viewOf(key);
        const out = bytes.slice(offset, Math.min(bytes.length, offset + length));
        return {result: out, transfer: [out.buffer]};
      }
      case Op.BINARY:
        return {result: looksBinary(this.viewOf(r.args.key).subarray(0, 65536)), transfer: []};
      case Op.LAYOUT: {
        // The first slice only: the rest is indexed by LAYOUT_MORE, between
        // other requests, or when rows past it are asked for.
        const {key, width} = r.args;
        // The kernel's scratch first: making it may grow the memory, which
        // would leave a view made before it empty.
        const scan = this.rowScan(key, width || 1);
        const index = new RowIndex(this.bytesOf(key), width || 1, scan);
        index.grow(FIRST_SLICE);
        this.layouts.set(key, index);
        return {result: layoutOf(index), transfer: []};
      }
      case Op.LAYOUT_MORE: {
        const index = this.layouts.get(r.args.key);
        if (!index) return none;
        index.bytes = this.bytesOf(r.args.key);
        index.grow(SLICE);
        return {result: layoutOf(index), transfer: []};
      }
      case Op.ROWS: {
        const {key, first, count} = r.args;
        const index = this.layouts.get(key);
        if (!index) return none;
        const bytes = this.bytesOf(key);
        index.bytes = bytes;
        // Rows asked for at the guessed end are the end: the rest is counted
        // first, so that the page learns where the end truly is.
        if (first + count >= index.estimatedRows()) index.growToOffset(bytes.length, SLICE);
        else index.growToRow(first + count - 1, SLICE);
        /** @type {import('../shared/protocol.js').Row[]} */
        const rows = [];
        index.forRows(first, count, (start, end, line, continued, cut) => {
          // A slice boundary may fall inside a UTF-8 sequence: move it back
          // to the sequence's first byte, the same way for both rows it
          // divides.
          rows.push({start: continued ? bytes.charStart(start) : start,
            end: cut ? bytes.charStart(end) : end, line, continued, cut});
        });
        const from = rows.length > 0 ? rows[0].start : 0;
        const to = rows.length > 0 ? rows[rows.length - 1].end : 0;
        const text = bytes.slice(from, Math.max(from, to)).slice();
        return {result: {rows, from, text, layout: layoutOf(index)}, transfer: [text.buffer]};
      }
      case Op.ROW_OF: {
        const {key, offset} = r.args;
        const index = this.layouts.get(key);
        if (!index) return {result: 0, transfer: []};
        index.bytes = this.bytesOf(key);
        index.growToOffset(offset, SLICE);
        return {result: index.rowOf(offset), transfer: []};
      }
      case Op.SEARCH: {
        const {keys, pattern, exact, cap} = r.args;
        return this.search(keys, pattern, exact, cap);
      }
      case Op.HITS: {
        const {key, pattern, exact, skip, from, cap} = r.args;
        const result = this.hits(key, pattern, exact, skip, from, cap);
        return {result, transfer: [result.offsets.buffer]};
      }
      case Op.CONTENT: {
        const out = this.viewOf(r.args.key).slice();
        return {result: out, transfer: [out.buffer]};
      }
      case Op.LINES: {
        const {key, first, count, clip} = r.args;
        return this.lines(key, first, count, clip);
      }
      case Op.UNIFIED: {
        const {key, other, kind, from, to} = r.args;
        return this.unified(key, other, kind, from, to);
      }
      case Op.COMPARE: {
        const {key, other, withRuns} = r.args;
        return this.compare(key, other, withRuns);
      }
      case Op.COMPARE_MANY: {
        // Many pairs at once, without their edit scripts.
        const {keys, others} = r.args;
        const result = keys.map((key, k) => this.compare(key, others[k], false).result);
        return {result, transfer: []};
      }
      case Op.READ_MANY: {
        const result = r.args.keys.map((key) => this.viewOf(key).slice());
        return {result, transfer: result.map((b) => b.buffer)};
      }
      case Op.STORY_CLOCK:
      case Op.STORY_CLOCK_MORE: {
        // One answer a key asked, in its order: a section shown as a hex
        // dump says nothing of the clock. A slice at a time, as the story.
        if (r.op === Op.STORY_CLOCK) {
          const {keys} = r.args;
          this.clockAsked = {keys, texts: keys.filter((key) => this.isText(key))};
          this.story.clockBegin(this.clockAsked.texts);
        }
        const found = this.story.clockStep(r.args.budget ?? STORY_SLICE);
        if (found === null) return {result: null, transfer: []};
        let j = 0;
        const nothing = {date: null, time: null, exportHeader: null};
        const {keys, texts} = this.clockAsked;
        const result = keys.map((key) => (texts[j] === key ? found[j++] : nothing));
        return {result, transfer: []};
      }
      case Op.STORY:
      case Op.STORY_MORE: {
        // A slice at a time, the page asking for the next, so that a
        // request for rows or a search waits for one slice at most.
        if (r.op === Op.STORY) {
          const {keys, clock} = r.args;
          this.story.begin(keys.filter((key) => this.isText(key)), clock);
        }
        const result = this.story.step(r.args.budget ?? STORY_SLICE);
        return {result, transfer: result ? [result.times.buffer, result.sections.buffer, result.kinds.buffer] : []};
      }
      case Op.STORY_MATCH: {
        const result = this.story.match(r.args);
        return {result, transfer: [result.buffer]};
      }
      case Op.STORY_ROWS:
        return {result: this.story.rows(r.args.places), transfer: []};
      case Op.OUTLINE:
        return {result: this.isText(r.args.key) ? this.story.outline(r.args.key) : [], transfer: []};
      case Op.DROP: {
        const {key} = r.args;
        this.layouts.delete(key);
        this.lineIndex.delete(key);
        this.engine._rifcat_drop(this.fileHandle(), key);
        return none;
      }
      default:
        throw new Error('The engine was asked what it does not know: ' +
            String(/** @type {{op: unknown}} */ (r).op));
    }
  }

  /**
   * Lines first..first+count-1 (from 0) of section `key`, each cut to at
   * most `clip` bytes: their bytes one after another, where each starts in
   * them (and where the last ends), each one's whole length, and how many
   * lines the section has.
   * @param {number} key
   * @param {number} first
   * @param {number} count
   * @param {number} clip
   * @returns {ContentReply}
   */
  lines(key, first, count, clip) {
    const bytes = this.viewOf(key);
    let index = this.lineIndex.get(key);
    if (!index) {
      index = Uint32Array.from(lineStarts(bytes));
      this.lineIndex.set(key, index);
    }
    const total = index.length - 1;
    const from = Math.max(0, Math.min(first, total));
    const to = Math.max(from, Math.min(first + count, total));
    const starts = new Uint32Array(to - from + 1);
    const lengths = new Uint32Array(to - from);
    for (let k = from; k < to; k++) {
      lengths[k - from] = index[k + 1] - index[k];
      starts[k - from + 1] = starts[k - from] + Math.min(clip, lengths[k - from]);
    }
    const text = new Uint8Array(starts[to - from]);
    for (let k = from; k < to; k++) {
      text.set(bytes.subarray(index[k], index[k] + starts[k - from + 1] - starts[k - from]), starts[k - from]);
    }
    return {result: {starts, lengths, text, total}, transfer: [starts.buffer, lengths.buffer, text.buffer]};
  }

  /**
   * The unified diff of section `key`: with `other`, the same section of
   * the other file (kind 'pair'), or of the section removed or added whole
   * (kind 'removed' or 'added'); null for a pair with no line diff.
   * @param {number} key
   * @param {Uint8Array} other
   * @param {string} kind
   * @param {string} from the --- line's name
   * @param {string} to the +++ line's name
   * @returns {ContentReply}
   */
  unified(key, other, kind, from, to) {
    /** @type {Uint32Array | null} */
    let runs = null;
    if (kind === 'pair') {
      const compared = this.compare(key, other, true).result;
      runs = compared ? compared.runs : null;
      if (!runs) return {result: null, transfer: []};
    }
    const mine = this.viewOf(key);
    const none = new Uint8Array(0);
    const out = runs ? unifiedDiff(from, to, mine, other, hunksOf(runs)) :
      kind === 'removed' ? unifiedDiff(from, to, mine, none, hunksOf(wholeRuns(mine, 1))) :
        unifiedDiff(from, to, none, mine, hunksOf(wholeRuns(mine, 2)));
    return {result: out, transfer: [out.buffer]};
  }

  /**
   * Compares section `key` with `other`, the same section of the other
   * file. Content either side shows as a hex dump is compared as bytes;
   * text line by line, with the edit script when `withRuns`.
   * @param {number} key
   * @param {Uint8Array} other
   * @param {boolean} withRuns
   * @returns {{result: import('../shared/protocol.js').PairResult | null, transfer: Transferable[]}}
   */
  compare(key, other, withRuns) {
    const mine = this.viewOf(key);
    /** @type {import('../shared/comparison.js').PairResult} */
    const result = {binary: false, identical: false, complete: false, removed: 0, added: 0,
      first: 0, runs: null, sizes: [mine.length, other.length]};
    // The same bytes, the common case, need no copy into the engine's
    // memory, which would grow by them for good.
    if (!withRuns && sameBytes(mine, other)) {
      result.identical = true;
      result.complete = true;
      return {result, transfer: []};
    }
    const head = 65536;
    if (looksBinary(mine.subarray(0, head)) || looksBinary(other.subarray(0, head))) {
      result.binary = true;
      result.identical = sameBytes(mine, other);
      result.complete = true;
      return {result, transfer: []};
    }
    const e = this.engine;
    const p = e._malloc(Math.max(1, other.length));
    if (p === 0) return {result: null, transfer: []};
    try {
      e.HEAPU8.set(other, p);
      const at = e._rifcat_compare(this.fileHandle(), key, p, other.length, withRuns ? 1 : 0) >>> 0;
      if (at === 0) return {result: null, transfer: []};
      const words = new Uint32Array(e.HEAPU8.buffer, at, CompareWord.HEADER);
      result.identical = words[CompareWord.IDENTICAL] === 1;
      result.complete = words[CompareWord.COMPLETE] === 1;
      result.removed = words[CompareWord.REMOVED];
      result.added = words[CompareWord.ADDED];
      result.first = words[CompareWord.FIRST];
      if (withRuns) {
        result.runs = new Uint32Array(e.HEAPU8.buffer, at + 4 * CompareWord.HEADER, 2 * words[CompareWord.RUNS])
            .slice();
      }
    } finally {
      e._free(p);
    }
    return {result, transfer: result.runs ? [result.runs.buffer] : []};
  }

  /**
   * Each section's hit count, and the offsets of at most `cap` hits in all,
   * sections in the order given; the offsets in typed arrays, which cross
   * to the page far faster than plain ones.
   * @param {number[]} keys
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} cap
   * @returns {ContentReply}
   */
  search(keys, pattern, exact, cap) {
    if (this.kernel && pattern.length > 0) {
      const found = this.searchKernel(this.kernel, keys, pattern, exact, cap);
      if (found) return found;
    }
    return this.searchPlain(keys, pattern, exact, cap);
  }

  /**
   * At most `cap` hits of `pattern` in section `key`: from the `skip`th on
   * (from 0), those that start at `from` or after it; the hits counted from
   * the content's start, as search() counts them.
   * @param {number} key
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} skip
   * @param {number} from
   * @param {number} cap
   * @returns {import('../shared/protocol.js').HitsReply}
   */
  hits(key, pattern, exact, skip, from, cap) {
    const e = this.engine;
    const kernel = this.kernel;
    const kept = kernel && this.withPattern(pattern, exact, cap + 1, (at, out) => {
      const hay = e._rifcat_kept(this.fileHandle(), key) >>> 0;
      const n = e._rifcat_kept_size(this.fileHandle(), key);
      const first = out + cap * 4;
      const written = hay === 0 ? 0 : kernel.hits(hay, n, at, pattern.length, exact ? 1 : 0, skip, from, out, cap,
          first);
      const offsets = new Uint32Array(e.HEAPU8.buffer, out, written).slice();
      return {first: hay === 0 ? 0 : new Uint32Array(e.HEAPU8.buffer, first, 1)[0], offsets};
    });
    if (kept) return kept;
    // Without the kernel, or the memory for its offsets.
    /** @type {number[]} */
    const found = [];
    let count = 0;
    let first = -1;
    const scan = new ByteSearch(this.viewOf(key), pattern, exact, (offset) => {
      if (count >= skip && offset >= from && found.length < cap) {
        if (found.length === 0) first = count;
        found.push(offset);
      }
      count++;
    });
    while (found.length < cap && scan.step(1 << 20));
    return {first: first < 0 ? count : first, offsets: Uint32Array.from(found)};
  }

  /**
   * search() without the kernel, in JavaScript.
   * @param {number[]} keys
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} cap
   * @returns {ContentReply}
   */
  searchPlain(keys, pattern, exact, cap) {
    /** @type {number[]} */
    const counts = [];
    /** @type {Uint32Array[]} */
    const offsets = [];
    let kept = 0;
    for (const key of keys) {
      let n = 0;
      /** @type {number[]} */
      const found = [];
      const scan = new ByteSearch(this.viewOf(key), pattern, exact, (offset) => {
        n++;
        if (kept < cap) {
          found.push(offset);
          kept++;
        }
      });
      while (scan.step(1 << 30));
      counts.push(n);
      offsets.push(Uint32Array.from(found));
    }
    return {result: {counts, offsets}, transfer: offsets.map((o) => o.buffer)};
  }

  /**
   * search() by the SIMD kernel, on the content where it lies; null when
   * the memory for the pattern and the offsets cannot be had.
   * @param {import('./search_kernel.js').Kernel} kernel
   * @param {number[]} keys
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} cap
   * @returns {ContentReply | null}
   */
  searchKernel(kernel, keys, pattern, exact, cap) {
    const e = this.engine;
    return this.withPattern(pattern, exact, cap, (patternAt, out) => {
      /** @type {number[]} */
      const counts = [];
      /** @type {Uint32Array[]} */
      const offsets = [];
      let kept = 0;
      for (const key of keys) {
        const hay = e._rifcat_kept(this.fileHandle(), key) >>> 0;
        const n = e._rifcat_kept_size(this.fileHandle(), key);
        const count = hay === 0 ? 0 :
          kernel.search(hay, n, patternAt, pattern.length, exact ? 1 : 0, out, cap - kept) >>> 0;
        const found = Math.min(count, cap - kept);
        offsets.push(new Uint32Array(e.HEAPU8.buffer, out, found).slice());
        counts.push(count);
        kept += found;
      }
      return {result: {counts, offsets}, transfer: offsets.map((o) => o.buffer)};
    });
  }

  /**
   * `use` of the pattern (folded unless `exact`) and room for `words` words
   * after it, in the engine's memory for the kernel, freed after it; null
   * when the memory cannot be had.
   * @template T
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {number} words
   * @param {(pattern: number, out: number) => T} use
   * @returns {T | null}
   */
  withPattern(pattern, exact, words, use) {
    const e = this.engine;
    const m = pattern.length;
    if (m === 0) return null;
    const p = e._malloc(m + 3 + words * 4);
    if (p === 0) return null;
    try {
      e.HEAPU8.set(exact ? pattern : pattern.map((b) => ASCII_FOLD[b]), p);
      return use(p, (p + m + 3) & ~3);
    } finally {
      e._free(p);
    }
  }
}
