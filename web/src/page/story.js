// @ts-check
// The story of file A, told by its engines: each finds what its sections
// say of the clock, the page chooses the file's clock (the first section
// with a date and a time, else the first export header), then each engine
// reads its sections' entries and facts dated by it, all at once. The log's
// queries go to every engine, and their answers, each in time order, are
// merged here.
import {Op, SEVERITIES} from '../shared/protocol.js';

/**
 * @typedef {import('./file_session.js').FileSession} FileSession
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('../shared/protocol.js').Stamp} Stamp
 * @typedef {import('../shared/protocol.js').EntryFound} EntryFound
 * @typedef {{value: string, section: number, line: number}} Fact
 *   `section` by its position, from 1
 * @typedef {{entries: number, severities: Record<string, number>, first: string | null,
 *            last: string | null, clock: string | null, facts: Record<string, Fact>}} Summary
 * @typedef {{time: string | null, written: string, topics: string[], severity: string,
 *            message: string, section: number, line: number}} Entry
 * @typedef {{severities?: string[], topics?: string[], text?: string, from?: string, to?: string}} Query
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
 * Entry order: by time, ties in file order, entries with no time last.
 * @param {EntryFound} a
 * @param {EntryFound} b
 */
export function entryOrder(a, b) {
  const ta = !Number.isNaN(a.time);
  const tb = !Number.isNaN(b.time);
  if (ta !== tb) return ta ? -1 : 1;
  if (ta && a.time !== b.time) return a.time - b.time;
  return a.section - b.section || a.line - b.line;
}

export class Story {
  /** @param {FileSession} file */
  constructor(file) {
    this.file = file;
    /** @type {{generation: number, summary: Promise<Summary>} | null} */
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
   * @returns {Promise<Summary>}
   */
  summary() {
    const file = this.file;
    if (this.told && this.told.generation === file.generation) return this.told.summary;
    const generation = file.generation;
    const summary = file.done.then(() => {
      if (file.generation !== generation) throw new Error('Another file was opened meanwhile.');
      return this.read();
    });
    this.told = {generation, summary};
    // Asked again after a failure, it is read again.
    summary.catch(() => {
      if (this.told?.summary === summary) this.told = null;
    });
    return summary;
  }

  /** @returns {Promise<Summary>} */
  async read() {
    const pool = this.file.content.engine(0);
    const engines = [...this.byEngine()];
    // What each section says of the clock, in file order.
    const lines = new Map();
    await Promise.all(engines.map(async ([engine, sections]) => {
      const keys = sections.map((s) => s.key);
      const found = await pool.request(engine, Op.STORY_CLOCK, {keys});
      sections.forEach((s, k) => lines.set(s.position, found[k]));
    }));
    const inOrder = [...lines.entries()].sort((a, b) => a[0] - b[0]).map(([, l]) => l);
    const both = inOrder.find((l) => l.date && l.time);
    /** @type {Stamp | null} */
    const clock = both ? [both.date[0], both.date[1], both.date[2], both.time[3], both.time[4], both.time[5]] :
      inOrder.find((l) => l.exportHeader)?.exportHeader ?? null;
    const answers = await Promise.all(engines.map(([engine, sections]) =>
      pool.request(engine, Op.STORY, {keys: sections.map((s) => s.key), clock})));
    /** @type {Record<string, number>} */
    const severities = Object.fromEntries(SEVERITIES.map((name) => [name, 0]));
    let entries = 0;
    let first = NaN;
    let last = NaN;
    /** @type {Record<string, Fact>} */
    const facts = {};
    const keyToPosition = new Map(this.file.model.sections.filter((s) => s.engine >= 0)
        .map((s) => [s.engine + ':' + s.key, s.position]));
    engines.forEach(([engine], k) => {
      const a = answers[k];
      entries += a.entries;
      a.severities.forEach((n, i) => {
        severities[SEVERITIES[i]] += n;
      });
      if (!Number.isNaN(a.first) && !(a.first >= first)) first = a.first;
      if (!Number.isNaN(a.last) && !(a.last <= last)) last = a.last;
      for (const f of a.facts) {
        const section = keyToPosition.get(engine + ':' + f.section) ?? 0;
        const had = facts[f.key];
        if (!had || section < had.section || (section === had.section && f.line < had.line)) {
          facts[f.key] = {value: f.value, section, line: f.line};
        }
      }
    });
    return {entries, severities, first: timeText(first), last: timeText(last),
      clock: clock ? stampText(clock) : null, facts};
  }

  /**
   * The entries that match `query`: how many, and the first of them.
   * @param {Query} query
   * @returns {Promise<{total: number, entries: Entry[]}>}
   */
  async entries(query = {}) {
    await this.summary();
    const pool = this.file.content.engine(0);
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
      to: bound(query.to), limit: ENTRIES_SHOWN};
    const engines = [...this.byEngine()];
    const answers = await Promise.all(engines.map(([engine]) => pool.request(engine, Op.STORY_QUERY, q)));
    // The key each engine gave a section is turned into its position.
    const positions = new Map(this.file.model.sections.filter((s) => s.engine >= 0)
        .map((s) => [s.engine + ':' + s.key, s.position]));
    let total = 0;
    /** @type {EntryFound[]} */
    const found = [];
    engines.forEach(([engine], k) => {
      total += answers[k].total;
      for (const e of answers[k].entries) {
        found.push({...e, section: positions.get(engine + ':' + e.section) ?? 0});
      }
    });
    found.sort(entryOrder);
    return {total, entries: found.slice(0, ENTRIES_SHOWN).map((e) => ({
      time: timeText(e.time), written: e.written, topics: e.topics.split(','),
      severity: SEVERITIES[e.severity], message: e.message, section: e.section, line: e.line}))};
  }
}
