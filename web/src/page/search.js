// @ts-check
// The search over every held section's content: the hits of the latest
// query. Each decoding engine searches the sections it keeps, all engines
// at once and off the page's thread. A new query, or a new file, ends the
// one that runs (its answers are dropped).

// At most this many hits are kept for next and previous; the counts go on
// past it.
export const HIT_CAP = 100000;

/**
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('./engine_content.js').EngineContent} EngineContent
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
  /** @type {string | null} why the search could not be done */
  failure = null;
  /** @type {Map<number, number>} hits per section index */
  counts = new Map();
  /** @type {Map<number, ArrayLike<number>>} kept hits per section index, ascending */
  offsets = new Map();

  /** @param {EngineContent} content */
  constructor(content) {
    this.content = content;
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
    this.failure = null;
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
   * Searches `sections` for `query`, every engine its own sections at once.
   * Resolves to true once every section has been searched, false when a
   * newer search or clear() ended it first, or when an engine could not
   * search (`failure` then says why).
   * @param {Section[]} sections
   * @param {string} query
   * @param {boolean} exact
   * @param {() => void} onProgress called as engines answer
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
    /** @type {Map<number, Section[]>} each engine's sections, in file order */
    const byEngine = new Map();
    for (const s of sections) {
      if (s.error !== null || s.size === 0) continue;
      if (s.notHeld || s.released || s.engine < 0) {
        this.skipped++;
        continue;
      }
      let list = byEngine.get(s.engine);
      if (!list) byEngine.set(s.engine, list = []);
      list.push(s);
    }
    /** @type {{i: number, offsets: Uint32Array}[]} */
    const found = [];
    const answers = [...byEngine].map(async ([engine, list]) => {
      const {counts, offsets} = await this.content.search(engine, list, pattern, exact, HIT_CAP,
          controller.signal);
      if (controller.signal.aborted) return;
      list.forEach((s, k) => {
        if (counts[k] === 0) return;
        this.counts.set(s.position - 1, counts[k]);
        this.total += counts[k];
        found.push({i: s.position - 1, offsets: offsets[k]});
      });
      onProgress();
    });
    try {
      await Promise.all(answers);
    } catch (error) {
      if (controller.signal.aborted) return false;
      // An engine could not search: the hits found are not all there are.
      controller.abort();
      this.controller = null;
      this.running = false;
      this.failure = /** @type {Error} */ (error).message;
      return false;
    }
    if (controller.signal.aborted) return false;
    // The kept hits: the first HIT_CAP in file order.
    found.sort((a, b) => a.i - b.i);
    for (const {i, offsets} of found) {
      const room = HIT_CAP - this.hitSections.length;
      if (room <= 0) break;
      const kept = offsets.slice(0, room);
      this.offsets.set(i, kept);
      for (const offset of kept) {
        this.hitSections.push(i);
        this.hitOffsets.push(offset);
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
