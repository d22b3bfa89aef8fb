// @ts-check
// The content a decoding engine keeps, as its worker reads it for the page:
// bytes, the rows of a layout, the row of an offset, binary detection and
// search; and, of a whole file handed to it, a redacted copy. The content
// lies in the engine's memory, which moves when it grows, so every request
// takes a fresh view of it.
import {Bytes} from '../shared/bytes.js';
import {BINARY_HEAD} from '../shared/engine_constants.js';
import {OPERATIONS} from '../shared/operations.js';
import {groupBuffers, mergeGroups} from '../shared/message_groups.js';
import {engineCall} from './engine_call.js';
import {findingsOf, findingsPart} from './findings_reader.js';
import {KeptComparison} from './kept_comparison.js';
import {KeptSearch} from './kept_search.js';
import {redactCuts, redactFinish, redactLearn, redactPart} from './redaction.js';
import {StoryReader} from './story_reader.js';
import {RowIndex} from './row_index.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/protocol.js').Request} Request
 * @typedef {import('../shared/protocol.js').OpName} OpName
 * @typedef {import('../shared/protocol.js').Ops} Ops
 * @typedef {{result: unknown, transfer: Transferable[]}} ContentReply
 */

// The bytes the first slice of a layout indexes, then each slice after it:
// the first screen of any section is drawn after the first, and a worker
// goes on with other requests between the others.
const FIRST_SLICE = 2 * 2 ** 20;
const SLICE = 32 * 2 ** 20;
// The content a story request reads at most, a few milliseconds' work.
const STORY_SLICE = 2 ** 19;
// The checkpoints the kernel writes a call at most.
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
    this.searcher = new KeptSearch(this);
    this.story = new StoryReader(engine, fileHandle);
    // The sections asked what they say of the clock, and those of them that
    // show as text.
    /** @type {{keys: number[], texts: number[]}} */
    this.clockAsked = {keys: [], texts: []};
    // The kernel's state and checkpoints while it counts rows, made once.
    this.rowScratch = 0;
    this.handlers = this.ownHandlers();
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
    const stateWords = kernel.rowStateWords;
    if (this.rowScratch === 0) this.rowScratch = e._malloc(4 * (stateWords + 3 * SCAN_CAP));
    const scratch = this.rowScratch;
    if (scratch === 0) return null;
    return (state, budget) => {
      // A view made anew each time: the memory may have grown meanwhile.
      const words = new Uint32Array(e.HEAPU8.buffer, scratch, stateWords + 3 * SCAN_CAP);
      words[0] = state.p;
      words[1] = state.line;
      words[2] = state.rows;
      words[3] = state.continued ? 1 : 0;
      words[4] = state.lastLine;
      const at = e._rifcat_kept(this.fileHandle(), key) >>> 0;
      const n = e._rifcat_kept_size(this.fileHandle(), key);
      const written = at === 0 ? 0 : kernel.rows(at, n, width, scratch, budget, scratch + 4 * stateWords,
          SCAN_CAP) >>> 0;
      if (at === 0) words[0] = n;
      [state.p, state.line, state.rows] = [words[0], words[1], words[2]];
      state.continued = words[3] === 1;
      state.lastLine = words[4];
      return words.slice(stateWords, stateWords + 3 * written);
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
   * Answers one request, as OPERATIONS says: by its engine call, or by the
   * handler of its name. A fault in it is thrown to the caller.
   * @param {Request} r
   * @returns {ContentReply}
   */
  handle(r) {
    /** @type {{engine?: import('../shared/operations.js').EngineCall}} */
    const row = OPERATIONS[r.op] ?? {};
    if (row.engine) return {result: engineCall(this, row.engine, r.args), transfer: []};
    const own = /** @type {((args: unknown) => ContentReply) | undefined} */ (this.handlers[r.op]);
    if (!own) {
      throw new Error('The engine was asked what it does not know: ' + String(/** @type {{op: unknown}} */ (r).op));
    }
    return own(r.args);
  }

  /**
   * The handlers of the requests that no one engine call answers, by the
   * request's name.
   * @returns {{[K in OpName]?: (args: Ops[K][0]) => ContentReply}}
   */
  ownHandlers() {
    const none = {result: null, transfer: []};
    /**
     * @param {unknown} result
     * @param {Transferable[]} [transfer]
     * @returns {ContentReply}
     */
    const reply = (result, transfer = []) => ({result, transfer});
    return {
      'bytes': ({key, offset, length}) => {
        const bytes = this.viewOf(key);
        const out = bytes.slice(offset, Math.min(bytes.length, offset + length));
        return reply(out, [out.buffer]);
      },
      'binary': ({key}) => reply(this.isBinary(key)),
      'layout': ({key, width}) => {
        // The first slice only: the rest is indexed by LAYOUT_MORE, between
        // other requests, or when rows past it are asked for. The kernel's
        // scratch first: making it may grow the memory, which would leave a
        // view made before it empty.
        const scan = this.rowScan(key, width || 1);
        const index = new RowIndex(this.bytesOf(key), width || 1, scan);
        index.grow(FIRST_SLICE);
        this.layouts.set(key, index);
        return reply(layoutOf(index));
      },
      'layout-more': ({key}) => {
        const index = this.layouts.get(key);
        if (!index) return none;
        index.bytes = this.bytesOf(key);
        index.grow(SLICE);
        return reply(layoutOf(index));
      },
      'rows': ({key, first, count}) => {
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
        return reply({rows, from, text, layout: layoutOf(index)}, [text.buffer]);
      },
      'row-of': ({key, offset}) => {
        const index = this.layouts.get(key);
        if (!index) return reply(0);
        index.bytes = this.bytesOf(key);
        index.growToOffset(offset, SLICE);
        return reply(index.rowOf(offset));
      },
      'search': ({keys, pattern, exact, cap}) => this.searcher.search(keys, pattern, exact, cap),
      'hits': ({key, pattern, exact, skip, from, cap}) => {
        const result = this.searcher.hits(key, pattern, exact, skip, from, cap);
        return reply(result, [result.offsets.buffer]);
      },
      'content': ({key}) => {
        const out = this.viewOf(key).slice();
        return reply(out, [out.buffer]);
      },
      'line-start': ({key, line}) => reply(this.comparison.lineStart(key, line)),
      'lines': ({key, first, count, clip}) => this.comparison.lines(key, first, count, clip),
      'unified': ({key, other, kind, from, to}) => this.comparison.unified(key, other, kind, from, to),
      'compare': ({key, other, withRuns}) => this.comparison.compare(key, other, withRuns),
      'record-changes': ({key, other, name}) => reply(this.comparison.recordChanges(key, other, name)),
      // Many pairs at once, without their edit scripts.
      'compare-many': ({keys, others}) =>
        reply(keys.map((key, k) => this.comparison.compare(key, others[k], false).result)),
      'read-many': ({keys}) => {
        const result = keys.map((key) => this.viewOf(key).slice());
        return reply(result, result.map((b) => b.buffer));
      },
      // One answer a key asked, in its order: a section shown as a hex dump
      // says nothing of the clock. A slice at a time, as the story.
      'story-clock': ({keys, budget}) => {
        this.clockAsked = {keys, texts: keys.filter((key) => this.isText(key))};
        this.story.clockBegin(this.clockAsked.texts);
        return this.clockStep(budget);
      },
      'story-clock-more': ({budget}) => this.clockStep(budget),
      // A slice at a time, the page asking for the next, so that a request
      // for rows or a search waits for one slice at most.
      'story': ({keys, clock, budget}) => {
        this.story.begin(keys.filter((key) => this.isText(key)), clock);
        return this.storyStep(budget);
      },
      'story-more': ({budget}) => this.storyStep(budget),
      'story-match': (q) => {
        const result = this.story.match(q);
        return reply(result, [result.buffer]);
      },
      'story-groups': (q) => {
        const result = this.story.groups(q);
        return reply(result, groupBuffers(result));
      },
      'groups-merge': ({parts}) => {
        const result = mergeGroups(parts);
        return reply(result, groupBuffers(result));
      },
      'findings-part': ({keys, positions}) => {
        const texts = keys.map((key, k) => [key, positions[k]]).filter(([key]) => this.isText(key));
        const result = findingsPart(this.story, texts.map(([key]) => key), texts.map(([, p]) => p));
        return reply(result, [result.buffer]);
      },
      'findings': ({parts, version}) => reply(findingsOf(this.story, parts, version)),
      'story-rows': ({places}) => reply(this.story.rows(places)),
      'story-choose-clock': ({said}) => reply(this.story.chooseClock(said)),
      'story-choose-facts': ({facts}) => reply(this.story.chooseFacts(facts)),
      'story-merge': (orders) => {
        const result = this.story.merge(orders);
        return reply(result, [result.engine.buffer, result.place.buffer]);
      },
      // A redacted copy, of a file or a part given: nothing kept is read.
      'redact-cuts': (args) => redactCuts(this.engine, this.fileHandle(), args),
      'redact-learn': (args) => redactLearn(this.engine, this.fileHandle(), args),
      'redact': (args) => redactPart(this.engine, this.fileHandle(), args),
      'redact-finish': (args) => redactFinish(this.engine, this.fileHandle(), args),
      'drop': ({key}) => {
        this.layouts.delete(key);
        this.comparison.lineIndex.delete(key);
        this.engine._rifcat_drop(this.fileHandle(), key);
        return none;
      },
    };
  }

  /**
   * The clock's next slice: null while some is left, then one answer a key
   * asked.
   * @param {number | undefined} budget
   * @returns {ContentReply}
   */
  clockStep(budget) {
    const found = this.story.clockStep(budget ?? STORY_SLICE);
    if (found === null) return {result: null, transfer: []};
    let j = 0;
    const nothing = {date: null, time: null, exportHeader: null};
    const {keys, texts} = this.clockAsked;
    return {result: keys.map((key) => (texts[j] === key ? found[j++] : nothing)), transfer: []};
  }

  /**
   * The story's next slice: null while some is left, then the story.
   * @param {number | undefined} budget
   * @returns {ContentReply}
   */
  storyStep(budget) {
    const result = this.story.step(budget ?? STORY_SLICE);
    return {result, transfer: result ? [result.times.buffer, result.sections.buffer, result.kinds.buffer] : []};
  }
}
