// @ts-check
// The search over every held section's content: the hits of the latest
// query. Each decoding engine counts the hits in the sections it keeps, all
// engines at once and off the page's thread; the offsets of the hits are
// asked for only where they are needed, a window at a time: the hit gone
// to, and the hits in sight. A new query, or a new file, ends the one that
// runs (its answers are dropped).
import {lastAtMost, lowerBound} from '../../shared/sorted.js';
import {Op} from '../../shared/protocol.js';

// The hits a window holds at most.
export const WINDOW = 65536;
// The offsets each engine gives with its counts, of the first hits of its
// sections in order, so that the first hit of a section is shown at once.
export const FIRST_HITS = 4096;
// The windows kept at most, one a section.
const WINDOWS_KEPT = 8;

/**
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('../engines/engine_content.js').EngineContent} EngineContent
 * @typedef {{first: number, offsets: Uint32Array, lo: number, hi: number}} Window
 *   some of a section's hits: the number of the first (from 0) and their
 *   offsets, which are every hit that starts in [lo, hi)
 */

export class Search {
  /** @type {AbortController | null} */
  controller = null;
  query = '';
  /** @type {Uint8Array | null} the query's UTF-8 bytes, while it has hits to show */
  pattern = null;
  exact = false;
  running = false;
  total = 0;  // hits counted
  current = -1;  // the hit shown (from 0, in file order), or -1
  /** @type {{i: number, offset: number} | null} where the hit shown lies */
  currentHit = null;
  skipped = 0;   // sections not searched because they are not held
  /** @type {string | null} why the search could not be done */
  failure = null;
  /** @type {Map<number, number>} hits per section index */
  counts = new Map();
  /** @type {number[]} the sections with hits (indices), in file order */
  withHits = [];
  /** @type {number[]} and the hits before each of them */
  before = [];
  /** @type {Map<number, Window>} a window of hits of some sections, the latest last */
  windows = new Map();
  /** @type {Section[]} the sections searched, by index */
  sections = [];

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
    this.current = -1;
    this.currentHit = null;
    this.skipped = 0;
    this.failure = null;
    this.counts = new Map();
    this.withHits = [];
    this.before = [];
    this.windows = new Map();
    this.sections = [];
  }

  /** @param {number} i */
  countOf(i) {
    return this.counts.get(i) || 0;
  }

  /**
   * The offsets of the hits of section `i` that are at hand, ascending.
   * @param {number} i
   * @returns {ArrayLike<number>}
   */
  offsetsOf(i) {
    return this.windows.get(i)?.offsets || [];
  }

  /**
   * Counts the hits of `query` in `sections`, every engine its own sections
   * at once. Resolves to true once every section has been searched, false
   * when a newer search or clear() ended it first, or when an engine could
   * not search (`failure` then says why).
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
    this.exact = exact;
    this.sections = sections;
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
    const answers = [...byEngine].map(async ([engine, list]) => {
      // The counts, and a few offsets: the rest come when they are needed.
      const {counts, offsets} = await this.content.ask(engine, Op.SEARCH,
          {keys: list.map((s) => s.key), pattern, exact, cap: FIRST_HITS}, controller.signal);
      if (controller.signal.aborted) return;
      list.forEach((s, k) => {
        if (counts[k] === 0) return;
        const i = s.position - 1;
        this.counts.set(i, counts[k]);
        this.total += counts[k];
        const first = offsets[k];
        if (first.length > 0) {
          this.windows.set(i, {first: 0, offsets: first, lo: 0,
            hi: first.length === counts[k] ? Infinity : first[first.length - 1] + 1});
        }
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
    this.withHits = [...this.counts.keys()].sort((a, b) => a - b);
    let before = 0;
    for (const i of this.withHits) {
      this.before.push(before);
      before += this.countOf(i);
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
   * The first hit in section `i` or after it, or the first of all.
   * @param {number} i
   */
  firstFrom(i) {
    const k = lowerBound(this.withHits, Math.max(0, i));
    return k < this.withHits.length ? this.before[k] : 0;
  }

  /**
   * The section of hit `k` (from 0, in file order), or -1 for none.
   * @param {number} k
   */
  sectionOf(k) {
    if (!(k >= 0 && k < this.total) || this.running) return -1;
    return this.withHits[lastAtMost(this.before, k)];
  }

  /**
   * Hit `k` (from 0, in file order): its section and its offset there, its
   * window of hits asked for when it has none at hand; null when the search
   * has changed meanwhile, or there is no such hit.
   * @param {number} k
   * @returns {Promise<{i: number, offset: number} | null>}
   */
  async hitAt(k) {
    const i = this.sectionOf(k);
    if (i < 0) return null;
    const j = k - this.before[lowerBound(this.withHits, i)];
    /** @param {Window | null | undefined} w */
    const holds = (w) => w && j >= w.first && j < w.first + w.offsets.length ? w : null;
    // Else the window that holds it, on a boundary, so that walking the
    // hits asks again only at every WINDOW-th.
    const w = holds(this.windows.get(i)) ?? holds(await this.fetch(i, j - (j % WINDOW), 0));
    return w ? {i, offset: w.offsets[j - w.first]} : null;
  }

  /**
   * Has the hits of section `i` that start in [from, to) at hand; true when
   * they had to be asked for, false when they were at hand or the search
   * changed meanwhile.
   * @param {number} i
   * @param {number} from
   * @param {number} to
   */
  async cover(i, from, to) {
    if (this.running || this.countOf(i) === 0) return false;
    const w = this.windows.get(i);
    if (w && w.lo <= from && to <= w.hi) return false;
    // As many as there can be in [from, to), a window at least.
    return (await this.fetch(i, 0, from, Math.max(WINDOW, to - from))) !== null;
  }

  /**
   * Asks the engine of section `i` for its window of hits from the `skip`th
   * on, starting at `from` or after it, `cap` at most, and keeps it; null
   * when the search has changed meanwhile.
   * @param {number} i
   * @param {number} skip
   * @param {number} from
   * @param {number} [cap]
   * @returns {Promise<Window | null>}
   */
  async fetch(i, skip, from, cap = WINDOW) {
    const {pattern, controller} = this;
    const s = this.sections[i];
    if (!pattern || !s) return null;
    const {first, offsets} = await this.content.of(s, Op.HITS, {pattern, exact: this.exact, skip, from, cap},
        controller?.signal);
    if (this.pattern !== pattern) return null;
    const count = this.countOf(i);
    // Every hit from the window's first place to its last, or to the end.
    const lo = skip === 0 ? from : offsets.length > 0 ? offsets[0] : Infinity;
    const hi = first + offsets.length >= count ? Infinity : offsets[offsets.length - 1] + 1;
    const w = {first, offsets, lo, hi};
    this.windows.delete(i);
    this.windows.set(i, w);
    if (this.windows.size > WINDOWS_KEPT) this.windows.delete(this.windows.keys().next().value);
    return w;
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
