// @ts-check
// The story of file A, told by its engines: each finds what its sections
// say of the clock, one of them chooses the file's clock from what all of
// them found (the rules are the engine's C++, file_story.h), then each reads
// its sections' entries and facts dated by it into an index in time order,
// one of them chooses the facts, and an engine made for it merges the
// engines' orders into the file's while the page goes on. The page keeps
// each engine's order (each entry's time and severity) and the merged
// order (each entry's engine and place there): 14 bytes an entry. A query
// asks each engine which of its entries match, and the rows shown are
// asked of the engines that keep them.
import {Op, SEVERITIES} from '../../shared/protocol.js';
import {engineQuery, passesAll} from '../log/log_groups.js';

/**
 * @typedef {import('../files/file_session.js').FileSession} FileSession
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('../../shared/story_types.js').Stamp} Stamp
 * @typedef {{value: string, section: number, line: number}} Fact
 *   `section` by its position, from 1
 * @typedef {{entries: number, severities: Record<string, number>, first: string | null,
 *            last: string | null, clock: string | null, facts: Record<string, Fact>,
 *            untimed: number, beforeClock: number, firstSet: string | null}} Summary
 *   `untimed` entries have no time, `beforeClock` were written before the
 *   router's clock was set, and `firstSet` is the first time after it was
 * @typedef {{time: string | null, written: string, topics: string[], severity: string,
 *            message: string, section: number, line: number}} Entry
 * @typedef {Entry & {offset: number}} Row an entry, with where its line starts
 * @typedef {{severities?: string[], topics?: string[], text?: string, from?: string, to?: string,
 *            shape?: string}} Query
 *   `shape` a message's (the engine's messageShape)
 * @typedef {{times: Float64Array, kinds: Uint8Array}} Order
 *   an engine's entries in its order: each one's time and severity
 * @typedef {import('../../shared/story_types.js').Merged} Merged
 *   the merged order: for each entry its engine (by its index into the
 *   told's `engines`) and its place there
 * @typedef {Fact & {offset: number, identity: string}} OtherValue another value of a fact
 * @typedef {{summary: Summary, offsets: Record<string, number>, others: Record<string, OtherValue[]>,
 *            clockSection: number,
 *            engines: number[], sizes: number[], orders: Order[], span: [number, number],
 *            merged: Promise<Merged>, timeOf: (k: number) => number,
 *            kindOf: (k: number) => number, positions: number[]}} Told
 *   the section the clock was taken from (its position, 0 for none),
 *   the engines with entries, how many each has, each one's order, the
 *   first and the last time (seconds, NaN for none), the
 *   merged order (being made once the story is told), and the time and
 *   severity of entry `k` of the merged order, once it is made;
 *   `positions` each kept section's position by its key (a key is one
 *   section's in all of a file's engines)
 */

// At most this many entries come of one query.
export const ENTRIES_SHOWN = 100;

/**
 * Seconds as "yyyy-mm-ddTHH:MM:SS"; null for NaN.
 * @param {number} seconds
 */
export function timeText(seconds) {
  if (Number.isNaN(seconds)) return null;
  const date = new Date(seconds * 1000);
  const two = (/** @type {number} */ n) => String(n).padStart(2, '0');
  return String(date.getUTCFullYear()).padStart(4, '0') + '-' + two(date.getUTCMonth() + 1) + '-' +
    two(date.getUTCDate()) + 'T' + two(date.getUTCHours()) + ':' + two(date.getUTCMinutes()) + ':' +
    two(date.getUTCSeconds());
}

/**
 * `work` for each of `items`, as many at once as the machine has cores, so
 * that an engine asked for rows meanwhile finds a core soon; the answers in
 * the items' order.
 * @template T, U
 * @param {T[]} items
 * @param {(item: T) => Promise<U>} work
 * @returns {Promise<U[]>}
 */
async function inTurn(items, work) {
  /** @type {U[]} */
  const out = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const k = next++;
      out[k] = await work(items[k]);
    }
  };
  const cores = Math.max(1, Math.min(items.length, navigator.hardwareConcurrency || 1));
  await Promise.all(Array.from({length: cores}, worker));
  return out;
}

export class Story {
  /** @param {FileSession} file */
  constructor(file) {
    this.file = file;
    /** @type {{generation: number, told: Promise<Told>} | null} */
    this.told = null;
  }

  // The engines and the sections each keeps that may hold a story.
  byEngine() {
    /** @type {Map<number, Section[]>} */
    const engines = new Map();
    for (const s of this.file.model.sections) {
      if (s.error !== null || s.engine < 0 || !s.size) continue;
      const list = engines.get(s.engine);
      if (list) list.push(s);
      else engines.set(s.engine, [s]);
    }
    return engines;
  }

  /**
   * The story of the file open, once it is decoded; read once a file.
   * @returns {Promise<Told>}
   */
  tell() {
    const file = this.file;
    if (this.told && this.told.generation === file.generation) return this.told.told;
    const generation = file.generation;
    const told = file.done.then(() => {
      if (file.generation !== generation) throw new Error('Another file was opened meanwhile.');
      return this.read();
    });
    this.told = {generation, told};
    // Asked again after a failure, it is read again.
    told.catch(() => {
      if (this.told?.told === told) this.told = null;
    });
    return told;
  }

  async summary() {
    return (await this.tell()).summary;
  }

  /** @returns {Promise<Told>} */
  async read() {
    const content = this.file.content;
    const engines = [...this.byEngine()];
    // What each section says of the clock, in file order.
    const lines = new Map();
    await inTurn(engines, async ([engine, sections]) => {
      const keys = sections.map((s) => s.key);
      let found = await content.background(engine, Op.STORY_CLOCK, {keys});
      while (found === null) {
        await content.quiet();
        found = await content.background(engine, Op.STORY_CLOCK_MORE, {});
      }
      const said = found;
      sections.forEach((s, k) => lines.set(s.position, said[k]));
    });
    // The engine's rules choose the clock, the facts and the order: any
    // engine that keeps sections answers for all of them.
    const chooser = engines.length > 0 ? engines[0][0] : -1;
    // Only the sections that say something of the clock can give it: a
    // file of 300,000 small sections would send as many objects.
    const said = [...lines.entries()].filter(([, l]) => l.date !== null || l.time !== null || l.exportHeader !== null)
        .map(([section, l]) => ({section, lines: l}));
    const {clock, text: clockText, section: clockSection} = chooser >= 0 ?
      await content.background(chooser, Op.STORY_CHOOSE_CLOCK, {said}) : {clock: null, text: null, section: -1};
    // Each engine reads its sections a slice a request, and answers other
    // requests between them.
    const answers = await inTurn(engines, async ([engine, sections]) => {
      let told = await content.background(engine, Op.STORY, {keys: sections.map((s) => s.key), clock});
      while (told === null) {
        // The views' questions first.
        await content.quiet();
        told = await content.background(engine, Op.STORY_MORE, {});
      }
      return told;
    });
    /** @type {Record<string, number>} */
    const severities = Object.fromEntries(SEVERITIES.map((name) => [name, 0]));
    let entries = 0;
    let first = NaN;
    let last = NaN;
    let untimed = 0;
    let beforeClock = 0;
    let firstSet = NaN;
    /** @type {Record<string, Fact>} */
    const facts = {};
    /** @type {Record<string, number>} where each fact's line starts */
    const offsets = {};
    const positions = this.positions();
    /** @type {import('../../shared/story_types.js').FactFound[]} */
    const found = [];
    engines.forEach((_, k) => {
      const a = answers[k];
      entries += a.entries;
      a.severities.forEach((n, i) => {
        severities[SEVERITIES[i]] += n;
      });
      if (!Number.isNaN(a.first) && !(a.first >= first)) first = a.first;
      if (!Number.isNaN(a.last) && !(a.last <= last)) last = a.last;
      if (!Number.isNaN(a.firstSet) && !(a.firstSet >= firstSet)) firstSet = a.firstSet;
      untimed += a.untimed;
      beforeClock += a.beforeClock;
      for (const f of a.facts) {
        found.push({section: positions[f.section] ?? 0, key: f.key, line: f.line,
          value: f.value, offset: f.offset, identity: f.identity});
      }
    });
    const chosen = found.length > 0 ? await content.background(chooser, Op.STORY_CHOOSE_FACTS,
        {facts: found.map(({section, key, line}) => ({section, key, line}))}) : [];
    for (const k of chosen) {
      const {key, value, section, line, offset} = found[k];
      facts[key] = {value, section, line};
      offsets[key] = offset;
    }
    // What else the file says a fact is (by factIdentity), each first place.
    const others = /** @type {Record<string, OtherValue[]>} */ ({});
    const held = Object.fromEntries(chosen.map((k) => [found[k].key, found[k].identity]));
    for (const {key, value, section, line, offset, identity} of found) {
      const seen = (others[key] ??= []);
      if (identity !== '' && held[key] !== '' && identity !== held[key] &&
        !seen.some((o) => o.identity === identity)) seen.push({value, section, line, offset, identity});
    }
    const summary = {entries, severities, first: timeText(first), last: timeText(last), clock: clockText, facts,
      untimed, beforeClock, firstSet: timeText(firstSet)};
    /** @type {Order[]} */
    const orders = answers.map(({times, kinds}) => ({times, kinds}));
    // The merged order is made while the story is shown, by an engine of
    // its own that ends once it has answered: a merge of millions of
    // entries takes tens of megabytes, which an engine that keeps sections
    // would hold for good. The log and the queries wait for it.
    // (Each entry's section is needed for the merge only.)
    const sizes = answers.map((a) => a.times.length);
    const total = sizes.reduce((sum, n) => sum + n, 0);
    const times = new Float64Array(total);
    const sections = new Int32Array(total);
    let at = 0;
    for (const a of answers) {
      times.set(a.times, at);
      sections.set(a.sections, at);
      at += a.times.length;
    }
    /** @type {Promise<Merged>} */
    const merged = total > 0 ? content.apart(Op.STORY_MERGE, {sizes, times, sections}) :
      Promise.resolve({engine: new Uint8Array(0), place: new Uint32Array(0)});
    /** @type {Merged | null} */
    let made = null;
    merged.then((m) => {
      made = m;
    }, () => {});
    const order = () => {
      if (!made) throw new Error('The merged order is not made yet.');
      return made;
    };
    return {summary, offsets, others, clockSection: Math.max(0, clockSection),
      engines: engines.map(([engine]) => engine), sizes: answers.map((a) => a.entries),
      // The timeline spans the times after the clock was set, when any are.
      orders, span: [Number.isNaN(firstSet) ? first : firstSet, last], merged, positions,
      timeOf: (k) => orders[order().engine[k]].times[order().place[k]],
      kindOf: (k) => orders[order().engine[k]].kinds[order().place[k]]};
  }
  // Each section kept, by its key, as its position; made once a story,
  // since the rows drawn ask it again and again. An array: a map of
  // 300,000 sections took the page 190 ms.
  positions() {
    /** @type {number[]} */
    const positions = [];
    for (const s of this.file.model.sections) {
      if (s.engine >= 0) positions[s.key] = s.position;
    }
    return positions;
  }

  /**
   * The entries of each engine that match `query`, by their places in its
   * order; null for all of them.
   * @param {Told} told
   * @param {Query} query
   * @returns {Promise<Uint32Array[] | null>}
   */
  async matchEach(told, query) {
    const q = engineQuery(query);
    if (passesAll(q)) return null;
    const content = this.file.content;
    return Promise.all(told.engines.map((engine) => content.background(engine, Op.STORY_MATCH, q)));
  }

  /**
   * The places in the merged order of the entries that match `query`.
   * @param {Told} told
   * @param {Query} query
   * @returns {Promise<Uint32Array>}
   */
  async match(told, query) {
    const [matched, order] = await Promise.all([this.matchEach(told, query), told.merged]);
    const n = order.engine.length;
    if (matched === null) {
      const all = new Uint32Array(n);
      for (let k = 0; k < n; k++) all[k] = k;
      return all;
    }
    const marks = marksOf(told, matched);
    const out = new Uint32Array(matched.reduce((sum, m) => sum + m.length, 0));
    let at = 0;
    for (let k = 0; k < n; k++) if (marks[order.engine[k]][order.place[k]] === 1) out[at++] = k;
    return out;
  }

  /**
   * The entries at `rows` of the merged order, asked of their engines.
   * @param {Told} told
   * @param {ArrayLike<number>} rows
   * @returns {Promise<Row[]>}
   */
  async rows(told, rows) {
    const order = await told.merged;
    return this.rowsAt(told, Uint8Array.from(rows, (k) => order.engine[k]),
        Uint32Array.from(rows, (k) => order.place[k]));
  }

  /**
   * The entries at places `places[j]` of engines `engines[j]` (by their
   * index into the told's `engines`), asked of those engines.
   * @param {Told} told
   * @param {ArrayLike<number>} engines
   * @param {ArrayLike<number>} places
   * @returns {Promise<Row[]>}
   */
  async rowsAt(told, engines, places) {
    const content = this.file.content;
    /** @type {Map<number, number[]>} each engine's places, and where each goes */
    const asked = new Map();
    for (let j = 0; j < engines.length; j++) {
      const e = engines[j];
      const list = asked.get(e);
      if (list) list.push(j);
      else asked.set(e, [j]);
    }
    /** @type {Row[]} */
    const out = new Array(engines.length);
    const positions = told.positions;
    await Promise.all([...asked].map(async ([e, js]) => {
      const engine = told.engines[e];
      const found = await content.background(engine, Op.STORY_ROWS, {places: js.map((j) => places[j])});
      found.forEach((f, i) => {
        out[js[i]] = {time: timeText(f.time), written: f.written, topics: f.topics.split(','),
          severity: SEVERITIES[f.severity], message: f.message,
          section: positions[f.section] ?? 0, line: f.line, offset: f.offset};
      });
    }));
    return out;
  }

  /**
   * The entries that match `query`: how many, and the first of them.
   * @param {Query} query
   * @returns {Promise<{total: number, entries: Entry[]}>}
   */
  async entries(query = {}) {
    const told = await this.tell();
    const matched = await this.match(told, query);
    const rows = await this.rows(told, matched.subarray(0, ENTRIES_SHOWN));
    return {total: matched.length, entries: rows.map(({offset, ...entry}) => entry)};
  }

  /**
   * The latest `count` entries that match `query`, latest first.
   * @param {Query} query
   * @param {number} count
   * @returns {Promise<Row[]>}
   */
  async latest(query, count) {
    const told = await this.tell();
    const [matched, order] = await Promise.all([this.matchEach(told, query), told.merged]);
    const marks = matched && marksOf(told, matched);
    // The latest are the merged order's last with a time: those with none
    // come after them.
    /** @type {number[]} */
    const engines = [];
    /** @type {number[]} */
    const places = [];
    for (let k = order.engine.length - 1; k >= 0 && engines.length < count; k--) {
      const e = order.engine[k];
      const p = order.place[k];
      if (Number.isNaN(told.orders[e].times[p]) || (marks && marks[e][p] !== 1)) continue;
      engines.push(e);
      places.push(p);
    }
    return this.rowsAt(told, engines, places);
  }
}

/**
 * Each engine's entries that `matched` names, marked by their places.
 * @param {Told} told
 * @param {Uint32Array[]} matched
 */
function marksOf(told, matched) {
  return told.sizes.map((size, i) => {
    const mark = new Uint8Array(size);
    for (const k of matched[i]) mark[k] = 1;
    return mark;
  });
}
