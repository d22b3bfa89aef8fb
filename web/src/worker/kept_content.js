// @ts-check
// The content a decoding engine keeps, as its worker reads it for the page:
// bytes, the rows of a layout, the row of an offset, binary detection and
// search; and, of a whole file handed to it, a redacted copy. The content
// lies in the engine's memory, which moves when it grows, so every request
// takes a fresh view of it.
import {Bytes} from '../shared/bytes.js';
import {Op} from '../shared/protocol.js';
import {groupBuffers, mergeGroups} from '../shared/message_groups.js';
import {findingsOf, findingsPart} from './findings_reader.js';
import {KeptComparison} from './kept_comparison.js';
import {KeptSearch} from './kept_search.js';
import {KeptTables} from './kept_tables.js';
import {redactCuts, redactFinish, redactLearn, redactPart} from './redaction.js';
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
// How much of a content's start the text-or-binary rule looks at
// (kept_section.h's kBinaryHead).
const BINARY_HEAD = 65536;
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
    this.comparison = new KeptComparison(this);
    this.tables = new KeptTables(this);
    this.searcher = new KeptSearch(this);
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
    return this.engine._rifcat_kept_size(this.fileHandle(), key) > 0 && !this.isBinary(key);
  }

  /**
   * Whether section `key` shows as a hex dump: the engine's rule, over the
   * content where it lies.
   * @param {number} key
   */
  isBinary(key) {
    const e = this.engine;
    const p = e._rifcat_kept(this.fileHandle(), key) >>> 0;
    return p !== 0 && e._rifcat_looks_binary(p, e._rifcat_kept_size(this.fileHandle(), key)) === 1;
  }

  /**
   * The same rule over bytes that are not the engine's (the other file's
   * side of a comparison): the head it looks at is copied in.
   * @param {Uint8Array} bytes
   */
  bytesLookBinary(bytes) {
    const e = this.engine;
    const head = bytes.subarray(0, BINARY_HEAD);
    const p = e._malloc(Math.max(1, head.length));
    if (p === 0) throw new Error('out of memory');
    try {
      e.HEAPU8.set(head, p);
      return e._rifcat_looks_binary(p, head.length) === 1;
    } finally {
      e._free(p);
    }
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
        return {result: this.isBinary(r.args.key), transfer: []};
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
        return this.searcher.search(keys, pattern, exact, cap);
      }
      case Op.HITS: {
        const {key, pattern, exact, skip, from, cap} = r.args;
        const result = this.searcher.hits(key, pattern, exact, skip, from, cap);
        return {result, transfer: [result.offsets.buffer]};
      }
      case Op.CONTENT: {
        const out = this.viewOf(r.args.key).slice();
        return {result: out, transfer: [out.buffer]};
      }
      case Op.LINE_START:
        return {result: this.comparison.lineStart(r.args.key, r.args.line), transfer: []};
      case Op.LINES: {
        const {key, first, count, clip} = r.args;
        return this.comparison.lines(key, first, count, clip);
      }
      case Op.UNIFIED: {
        const {key, other, kind, from, to} = r.args;
        return this.comparison.unified(key, other, kind, from, to);
      }
      case Op.COMPARE: {
        const {key, other, withRuns} = r.args;
        return this.comparison.compare(key, other, withRuns);
      }
      case Op.RECORD_FORM:
        return {result: this.tables.form(r.args.key), transfer: []};
      case Op.TABLE_OPEN:
        return {result: this.tables.open(r.args.key, r.args.budget), transfer: []};
      case Op.TABLE_ROWS:
        return {result: this.tables.rows(r.args), transfer: []};
      case Op.TABLE_CELLS:
        return {result: this.tables.cells(r.args), transfer: []};
      case Op.RECORD_CHANGES: {
        const {key, other, name} = r.args;
        return {result: this.comparison.recordChanges(key, other, name), transfer: []};
      }
      case Op.COMPARE_MANY: {
        // Many pairs at once, without their edit scripts.
        const {keys, others} = r.args;
        const result = keys.map((key, k) => this.comparison.compare(key, others[k], false).result);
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
      case Op.STORY_GROUPS: {
        const result = this.story.groups(r.args);
        return {result, transfer: groupBuffers(result)};
      }
      case Op.GROUPS_MERGE: {
        const result = mergeGroups(r.args.parts);
        return {result, transfer: groupBuffers(result)};
      }
      case Op.FINDINGS_PART: {
        const {keys, positions} = r.args;
        const texts = keys.map((key, k) => [key, positions[k]]).filter(([key]) => this.isText(key));
        const result = findingsPart(this.story, texts.map(([key]) => key), texts.map(([, p]) => p));
        return {result, transfer: [result.buffer]};
      }
      case Op.FINDINGS:
        return {result: findingsOf(this.story, r.args.parts, r.args.version), transfer: []};
      case Op.STORY_ROWS:
        return {result: this.story.rows(r.args.places), transfer: []};
      case Op.STORY_CHOOSE_CLOCK:
        return {result: this.story.chooseClock(r.args.said), transfer: []};
      case Op.STORY_CHOOSE_FACTS:
        return {result: this.story.chooseFacts(r.args.facts), transfer: []};
      case Op.STORY_MERGE: {
        const result = this.story.merge(r.args);
        return {result, transfer: [result.engine.buffer, result.place.buffer]};
      }
      case Op.OUTLINE:
        return {result: this.isText(r.args.key) ? this.story.outline(r.args.key) : [], transfer: []};
      case Op.RECORDS:
        return {result: this.isText(r.args.key) ? this.story.records(r.args.key) : null, transfer: []};
      // A redacted copy, of a file or a part given: nothing kept is read.
      case Op.REDACT_CUTS:
        return redactCuts(this.engine, this.fileHandle(), r.args);
      case Op.REDACT_LEARN:
        return redactLearn(this.engine, this.fileHandle(), r.args);
      case Op.REDACT:
        return redactPart(this.engine, this.fileHandle(), r.args);
      case Op.REDACT_FINISH:
        return redactFinish(this.engine, this.fileHandle(), r.args);
      case Op.DROP: {
        const {key} = r.args;
        this.layouts.delete(key);
        this.comparison.lineIndex.delete(key);
        this.engine._rifcat_drop(this.fileHandle(), key);
        return none;
      }
      default:
        throw new Error('The engine was asked what it does not know: ' +
            String(/** @type {{op: unknown}} */ (r).op));
    }
  }
}
