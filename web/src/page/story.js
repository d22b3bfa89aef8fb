// @ts-check
// The story of file A, told by its engines: each finds what its sections
// say of the clock, the page chooses the file's clock (the first section
// with a date and a time, else the first export header), then each engine
// reads its sections' entries and facts dated by it, all at once, into an
// index in time order. The page keeps each engine's order (each entry's
// time, section and severity) and merges them once, when the log first needs
// it (each entry's engine and place there): 18 bytes an entry. A query asks
// each engine which of its entries match, and the rows shown are asked of
// the engines that keep them.
import {Op, SEVERITIES} from '../shared/protocol.js';

/**
 * @typedef {import('./file_session.js').FileSession} FileSession
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('../shared/protocol.js').Stamp} Stamp
 * @typedef {{value: string, section: number, line: number}} Fact
 *   `section` by its position, from 1
 * @typedef {{entries: number, severities: Record<string, number>, first: string | null,
 *            last: string | null, clock: string | null, facts: Record<string, Fact>}} Summary
 * @typedef {{time: string | null, written: string, topics: string[], severity: string,
 *            message: string, section: number, line: number}} Entry
 * @typedef {Entry & {offset: number}} Row an entry, with where its line starts
 * @typedef {{severities?: string[], topics?: string[], text?: string, from?: string, to?: string}} Query
 * @typedef {{times: Float64Array, sections: Int32Array, kinds: Uint8Array}} Order
 *   an engine's entries in its order: each one's time, section and severity
 * @typedef {{engine: Uint8Array, place: Uint32Array}} Merged
 *   the merged order: for each entry its engine (by its index into the
 *   told's `engines`) and its place there
 * @typedef {{summary: Summary, offsets: Record<string, number>, engines: number[], sizes: number[],
 *            orders: Order[], merged: () => Merged, timeOf: (k: number) => number,
 *            kindOf: (k: number) => number, positions: Map<string, number>}} Told
 *   the engines with entries, how many each has, each one's order, the
 *   merged order (made the first time it is asked for), and the time and
 *   severity of entry `k` of the merged order; `positions` each section's
 *   position by its engine and key (positionKey)
 */

// At most this many entries come of one query.
export const ENTRIES_SHOWN = 100;

/**
 * Days from 1970-01-01 to a date (story.cpp's daysFromCivil).
 * @param {number} y
 * @param {number} m
 * @param {number} d
 */
function daysFromCivil(y, m, d) {
  y -= m <= 2 ? 1 : 0;
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

/**
 * "yyyy-mm-ddTHH:MM:SS" as seconds, as the engines count them; NaN when it
 * is not one.
 * @param {string} text
 */
export function secondsOf(text) {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/.exec(text);
  if (!m) return NaN;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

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

/** @param {Stamp} t */
const stampText = (t) => timeText(daysFromCivil(t[0], t[1], t[2]) * 86400 + t[3] * 3600 + t[4] * 60 + t[5]);

/**
 * @param {number} engine
 * @param {number} key
 */
const positionKey = (engine, key) => engine + ':' + key;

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
    const pool = content.engine(0);
    const engines = [...this.byEngine()];
    // What each section says of the clock, in file order.
    const lines = new Map();
    await inTurn(engines, async ([engine, sections]) => {
      const keys = sections.map((s) => s.key);
      let found = await pool.request(engine, Op.STORY_CLOCK, {keys});
      while (found === null) {
        await content.quiet();
        found = await pool.request(engine, Op.STORY_CLOCK_MORE, {});
      }
      const said = found;
      sections.forEach((s, k) => lines.set(s.position, said[k]));
    });
    const inOrder = [...lines.entries()].sort((a, b) => a[0] - b[0]).map(([, l]) => l);
    const both = inOrder.find((l) => l.date && l.time);
    /** @type {Stamp | null} */
    const clock = both ? [both.date[0], both.date[1], both.date[2], both.time[3], both.time[4], both.time[5]] :
      inOrder.find((l) => l.exportHeader)?.exportHeader ?? null;
    // Each engine reads its sections a slice a request, and answers other
    // requests between them.
    const answers = await inTurn(engines, async ([engine, sections]) => {
      let told = await pool.request(engine, Op.STORY, {keys: sections.map((s) => s.key), clock});
      while (told === null) {
        // The views' questions first.
        await content.quiet();
        told = await pool.request(engine, Op.STORY_MORE, {});
      }
      return told;
    });
    /** @type {Record<string, number>} */
    const severities = Object.fromEntries(SEVERITIES.map((name) => [name, 0]));
    let entries = 0;
    let first = NaN;
    let last = NaN;
    /** @type {Record<string, Fact>} */
    const facts = {};
    /** @type {Record<string, number>} where each fact's line starts */
    const offsets = {};
    const positions = this.positions();
    engines.forEach(([engine], k) => {
      const a = answers[k];
      entries += a.entries;
      a.severities.forEach((n, i) => {
        severities[SEVERITIES[i]] += n;
      });
      if (!Number.isNaN(a.first) && !(a.first >= first)) first = a.first;
      if (!Number.isNaN(a.last) && !(a.last <= last)) last = a.last;
      for (const f of a.facts) {
        const section = positions.get(positionKey(engine, f.section)) ?? 0;
        const had = facts[f.key];
        if (!had || section < had.section || (section === had.section && f.line < had.line)) {
          facts[f.key] = {value: f.value, section, line: f.line};
          offsets[f.key] = f.offset;
        }
      }
    });
    const summary = {entries, severities, first: timeText(first), last: timeText(last),
      clock: clock ? stampText(clock) : null, facts};
    // The merged order is made when the log or a query first needs it, not
    // before the story is told.
    /** @type {Order[]} */
    const orders = answers.map(({times, sections, kinds}) => ({times, sections, kinds}));
    /** @type {Merged | null} */
    let merged = null;
    const order = () => {
      if (!merged) {
        merged = merge(orders);
      }
      return merged;
    };
    return {summary, offsets, engines: engines.map(([engine]) => engine), sizes: answers.map((a) => a.entries),
      orders, merged: order, positions,
      timeOf: (k) => orders[order().engine[k]].times[order().place[k]],
      kindOf: (k) => orders[order().engine[k]].kinds[order().place[k]]};
  }

  // Each section kept, by its engine and key, as its position; made once a
  // story, since the rows drawn ask it again and again.
  positions() {
    return new Map(this.file.model.sections.filter((s) => s.engine >= 0)
        .map((s) => [positionKey(s.engine, s.key), s.position]));
  }

  /**
   * The entries of each engine that match `query`, by their places in its
   * order; null for all of them.
   * @param {Told} told
   * @param {Query} query
   * @returns {Promise<Uint32Array[] | null>}
   */
  async matchEach(told, query) {
    let severities = 0;
    for (const name of query.severities ?? SEVERITIES) {
      const i = SEVERITIES.indexOf(name);
      if (i < 0) throw new Error('There is no severity "' + name + '".');
      severities |= 1 << i;
    }
    /** @param {string | undefined} t */
    const bound = (t) => {
      if (t === undefined) return null;
      const s = secondsOf(t);
      if (Number.isNaN(s)) throw new Error('A time is written yyyy-mm-ddTHH:MM:SS, not "' + t + '".');
      return s;
    };
    const q = {severities, topics: query.topics ?? [], text: query.text ?? '', from: bound(query.from),
      to: bound(query.to)};
    if (q.severities === (1 << SEVERITIES.length) - 1 && q.topics.length === 0 && q.text === '' &&
        q.from === null && q.to === null) {
      return null;
    }
    const pool = this.file.content.engine(0);
    return Promise.all(told.engines.map((engine) => pool.request(engine, Op.STORY_MATCH, q)));
  }

  /**
   * The places in the merged order of the entries that match `query`.
   * @param {Told} told
   * @param {Query} query
   * @returns {Promise<Uint32Array>}
   */
  async match(told, query) {
    const matched = await this.matchEach(told, query);
    const order = told.merged();
    const n = order.engine.length;
    if (matched === null) {
      const all = new Uint32Array(n);
      for (let k = 0; k < n; k++) all[k] = k;
      return all;
    }
    const marks = told.sizes.map((size, i) => {
      const mark = new Uint8Array(size);
      for (const k of matched[i]) mark[k] = 1;
      return mark;
    });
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
    const order = told.merged();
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
    const pool = this.file.content.engine(0);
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
      const found = await pool.request(engine, Op.STORY_ROWS, {places: js.map((j) => places[j])});
      found.forEach((f, i) => {
        out[js[i]] = {time: timeText(f.time), written: f.written, topics: f.topics.split(','),
          severity: SEVERITIES[f.severity], message: f.message,
          section: positions.get(positionKey(engine, f.section)) ?? 0, line: f.line, offset: f.offset};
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
    const {engines, places} = latestOf(told.orders, await this.matchEach(told, query), count);
    return (await this.rowsAt(told, engines, places)).reverse();
  }
}

/**
 * The latest `count` entries of the engines' orders, or of the places
 * `matched` in each (null for all), in the merged order, without merging the
 * rest: each engine's are in time order, so its latest are its last with a
 * time, and only those are put in order.
 * @param {Order[]} orders
 * @param {ArrayLike<number>[] | null} matched
 * @param {number} count
 * @returns {{engines: Uint8Array, places: Uint32Array}}
 */
export function latestOf(orders, matched, count) {
  /** @type {{e: number, p: number, t: number, s: number}[]} */
  const tail = [];
  orders.forEach((o, e) => {
    const n = matched ? matched[e].length : o.times.length;
    let taken = 0;
    for (let j = n - 1; j >= 0 && taken < count; j--) {
      const p = matched ? matched[e][j] : j;
      const t = o.times[p];
      // Entries with no time come last, and are not the latest.
      if (Number.isNaN(t)) continue;
      tail.push({e, p, t, s: o.sections[p]});
      taken++;
    }
  });
  // The merged order's: by time, ties in file order.
  tail.sort((x, y) => x.t - y.t || x.s - y.s || x.p - y.p);
  const kept = tail.slice(Math.max(0, tail.length - count));
  return {engines: Uint8Array.from(kept, (x) => x.e), places: Uint32Array.from(kept, (x) => x.p)};
}

/**
 * The engines' orders merged into one: by time, ties in file order (each
 * section lies in one engine, whose order keeps its lines'), untimed last.
 * @param {{times: Float64Array, sections: Int32Array}[]} orders
 */
export function merge(orders) {
  const k = orders.length;
  const n = orders.reduce((sum, o) => sum + o.times.length, 0);
  const engine = new Uint8Array(n);
  const place = new Uint32Array(n);
  // Each engine's next entry, its time (Infinity for none, which sorts it
  // last) and its section, kept in flat arrays for a tight loop.
  const heads = new Int32Array(k);
  const lengths = Int32Array.from(orders, (o) => o.times.length);
  const headTime = new Float64Array(k);
  const headSection = new Int32Array(k);
  /** @param {number} i */
  const load = (i) => {
    const h = heads[i];
    if (h >= lengths[i]) {
      headTime[i] = NaN;  // spent
      return;
    }
    const t = orders[i].times[h];
    headTime[i] = Number.isNaN(t) ? Infinity : t;
    headSection[i] = orders[i].sections[h];
  };
  for (let i = 0; i < k; i++) load(i);
  for (let at = 0; at < n; at++) {
    let best = -1;
    let bt = 0;
    let bs = 0;
    for (let i = 0; i < k; i++) {
      const t = headTime[i];
      if (t !== t) continue;  // spent
      if (best < 0 || t < bt || (t === bt && headSection[i] < bs)) {
        best = i;
        bt = t;
        bs = headSection[i];
      }
    }
    engine[at] = best;
    place[at] = heads[best];
    heads[best]++;
    load(best);
  }
  return {engine, place};
}
