// @ts-check
// The search over every held section's content: the hits of the latest
// query, run in slices of a few milliseconds so that the page stays
// responsive. A new query, or a new file, aborts the one that runs.

// At most this many hits are kept for next and previous; the counts go on
// past it.
export const HIT_CAP = 100000;
// The search scans this many bytes between looks at the clock, and gives
// the page its turn every few milliseconds.
const SEARCH_STEP = 1 << 20;
const SLICE_MS = 8;

/**
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('./held_content.js').HeldContent} HeldContent
 */

export class Search {
  /** @type {AbortController | null} */
  controller = null;
  query = '';
  /** @type {Uint8Array | null} the query's UTF-8 bytes, while it has hits to show */
  pattern = null;
  running = false;
  total = 0;  // hits counted
  /** @type {number[]} the kept hits' sections (indices), in file order */
  hitSections = [];
  /** @type {number[]} and their offsets */
  hitOffsets = [];
  current = -1;  // the kept hit shown, or -1
  skipped = 0;   // sections not searched because they are not held
  /** @type {Map<number, number>} hits per section index */
  counts = new Map();
  /** @type {Map<number, number[]>} kept hits per section index, ascending */
  offsets = new Map();

  /**
   * @param {HeldContent} content
   * @param {() => Promise<void>} pause
   */
  constructor(content, pause) {
    this.content = content;
    this.pause = pause;
  }

  // Ends the search that runs, and forgets the hits.
  clear() {
    this.controller?.abort();
    this.controller = null;
    this.query = '';
    this.pattern = null;
    this.running = false;
    this.total = 0;
    this.hitSections = [];
    this.hitOffsets = [];
    this.current = -1;
    this.skipped = 0;
    this.counts = new Map();
    this.offsets = new Map();
  }

  get kept() {
    return this.hitSections.length;
  }

  /** @param {number} i */
  countOf(i) {
    return this.counts.get(i) || 0;
  }

  /** @param {number} i */
  offsetsOf(i) {
    return this.offsets.get(i) || [];
  }

  /**
   * Searches `sections` for `query`. Resolves to true once every section has
   * been searched, false when a newer search or clear() ended it first.
   * @param {Section[]} sections
   * @param {string} query
   * @param {boolean} exact
   * @param {() => void} onProgress called between slices
   */
  async run(sections, query, exact, onProgress) {
    this.clear();
    this.query = query;
    if (query === '') return true;
    const controller = new AbortController();
    this.controller = controller;
    const pattern = new TextEncoder().encode(query);
    this.pattern = pattern;
    this.running = true;
    let t0 = performance.now();
    for (let i = 0; i < sections.length; i++) {
      const s = sections[i];
      if (s.error !== null) continue;
      if (s.notHeld) {
        this.skipped++;
        continue;
      }
      const scan = this.content.search(s, pattern, exact, (offset) => {
        this.counts.set(i, this.countOf(i) + 1);
        this.total++;
        if (this.hitSections.length < HIT_CAP) {
          let list = this.offsets.get(i);
          if (!list) this.offsets.set(i, list = []);
          list.push(offset);
          this.hitSections.push(i);
          this.hitOffsets.push(offset);
        }
      });
      while (scan.step(SEARCH_STEP)) {
        if (performance.now() - t0 > SLICE_MS) {
          onProgress();
          await this.pause();
          if (controller.signal.aborted) return false;
          t0 = performance.now();
        }
      }
    }
    this.running = false;
    this.controller = null;
    return true;
  }

  // How many sections have hits.
  sectionsWithHits() {
    return this.counts.size;
  }

  /**
   * The first kept hit in section `i` or after it.
   * @param {number} i
   */
  firstFrom(i) {
    if (i < 0) return 0;
    const k = this.hitSections.findIndex((j) => j >= i);
    return k < 0 ? 0 : k;
  }

  /**
   * Each section's hit count, in file order.
   * @param {number} sectionCount
   */
  perSection(sectionCount) {
    const out = new Array(sectionCount).fill(0);
    for (const [i, n] of this.counts) out[i] = n;
    return out;
  }
}
