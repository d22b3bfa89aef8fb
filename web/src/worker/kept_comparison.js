// @ts-check
// The comparisons of a content an engine keeps with the same section of the
// other file: line by line (the engine's line diff), as bytes when either
// side shows as a hex dump, a unified diff, and the lines of a side.
import {sameBytes} from '../shared/bytes.js';
import {hunksOf, lineStarts, unifiedDiff, wholeRuns} from '../shared/comparison.js';
import {CHANGE_KINDS, DiffRun} from '../shared/engine_constants.js';
import {CompareWord} from '../shared/protocol.js';

const encoder = new TextEncoder();

/**
 * @typedef {import('./kept_content.js').KeptContent} KeptContent
 * @typedef {import('./kept_content.js').ContentReply} ContentReply
 */

export class KeptComparison {
  /** @param {KeptContent} kept */
  constructor(kept) {
    this.kept = kept;
    /** @type {Map<number, Uint32Array>} where each line starts, for the sections diffed */
    this.lineIndex = new Map();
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
    const bytes = this.kept.viewOf(key);
    const index = this.lineIndexOf(key, bytes);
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
   * The starts of section `key`'s lines, and its end, made once.
   * @param {number} key
   * @param {Uint8Array} bytes its content
   */
  lineIndexOf(key, bytes) {
    let index = this.lineIndex.get(key);
    if (!index) {
      index = Uint32Array.from(lineStarts(bytes));
      this.lineIndex.set(key, index);
    }
    return index;
  }

  /**
   * Where line `line` (from 1) of section `key` starts: the content's end
   * past its last line.
   * @param {number} key
   * @param {number} line
   */
  lineStart(key, line) {
    const index = this.lineIndexOf(key, this.kept.viewOf(key));
    return index[Math.max(0, Math.min(index.length - 1, line - 1))];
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
    const mine = this.kept.viewOf(key);
    const none = new Uint8Array(0);
    const out = runs ? unifiedDiff(from, to, mine, other, hunksOf(runs)) :
      kind === 'removed' ? unifiedDiff(from, to, mine, none, hunksOf(wholeRuns(mine, DiffRun.REMOVED))) :
        unifiedDiff(from, to, none, mine, hunksOf(wholeRuns(mine, DiffRun.ADDED)));
    return {result: out, transfer: [out.buffer]};
  }

  /**
   * What changed between the records of section `key` and those of
   * `other`, the same section of the other file, named `name`: each change
   * and the changes as text; none when either side has no records.
   * @param {number} key
   * @param {Uint8Array} other
   * @param {string} name
   * @returns {import('../shared/record_types.js').RecordChanges}
   */
  recordChanges(key, other, name) {
    if (!this.kept.isText(key) || this.kept.bytesLookBinary(other)) return {changes: [], text: ''};
    const e = this.kept.engine;
    const said = encoder.encode(name);
    const p = e._malloc(Math.max(1, other.length + said.length));
    if (p === 0) throw new Error('out of memory');
    try {
      e.HEAPU8.set(other, p);
      e.HEAPU8.set(said, p + other.length);
      return this.kept.story.answer(
          e._rifcat_record_changes(this.kept.fileHandle(), key, p, other.length, p + other.length, said.length),
          (f) => {
            const changes = Array.from({length: f.count()}, () => {
              const {fields, ...change} = f.record('recordChange');
              return {...change, kind: /** @type {'added' | 'removed' | 'changed'} */ (CHANGE_KINDS[change.kind]),
                fields: Array.from({length: fields}, () => f.record('fieldChange'))};
            });
            return {changes, text: f.record('line').text};
          });
    } finally {
      e._free(p);
    }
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
    const mine = this.kept.viewOf(key);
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
    // The text-or-binary rule is the engine's; asking it may grow the
    // memory, so the view of this side is taken again after.
    if (this.kept.isBinary(key) || this.kept.bytesLookBinary(other)) {
      result.binary = true;
      result.identical = sameBytes(this.kept.viewOf(key), other);
      result.complete = true;
      return {result, transfer: []};
    }
    const e = this.kept.engine;
    const p = e._malloc(Math.max(1, other.length));
    if (p === 0) return {result: null, transfer: []};
    try {
      e.HEAPU8.set(other, p);
      const at = e._rifcat_compare(this.kept.fileHandle(), key, p, other.length, withRuns ? 1 : 0) >>> 0;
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
}
