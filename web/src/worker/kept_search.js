// @ts-check
// The search of the contents an engine keeps: by the SIMD kernel where it
// lies, or in JavaScript without it; each section's count, and the offsets
// of its hits a window at a time.
import {ASCII_FOLD, ByteSearch} from './byte_search.js';

/**
 * @typedef {import('./kept_content.js').KeptContent} KeptContent
 * @typedef {import('./kept_content.js').ContentReply} ContentReply
 */

export class KeptSearch {
  /** @param {KeptContent} kept */
  constructor(kept) {
    this.kept = kept;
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
    if (this.kept.kernel && pattern.length > 0) {
      const found = this.searchKernel(this.kept.kernel, keys, pattern, exact, cap);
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
    const e = this.kept.engine;
    const kernel = this.kept.kernel;
    const kept = kernel && this.withPattern(pattern, exact, cap + 1, (at, out) => {
      const hay = e._rifcat_kept(this.kept.fileHandle(), key) >>> 0;
      const n = e._rifcat_kept_size(this.kept.fileHandle(), key);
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
    const scan = new ByteSearch(this.kept.viewOf(key), pattern, exact, (offset) => {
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
      const scan = new ByteSearch(this.kept.viewOf(key), pattern, exact, (offset) => {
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
    const e = this.kept.engine;
    return this.withPattern(pattern, exact, cap, (patternAt, out) => {
      /** @type {number[]} */
      const counts = [];
      /** @type {Uint32Array[]} */
      const offsets = [];
      let kept = 0;
      for (const key of keys) {
        const hay = e._rifcat_kept(this.kept.fileHandle(), key) >>> 0;
        const n = e._rifcat_kept_size(this.kept.fileHandle(), key);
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
    const e = this.kept.engine;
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
