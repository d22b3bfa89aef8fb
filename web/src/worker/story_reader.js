// @ts-check
// The story of the sections an engine keeps, read by the engine's C++
// (story.h, story_index.h, file_story.h): what each says of the file's
// clock, then the entries and facts of all of them dated by the file's
// clock, and the log's queries over those entries; and the rules that put
// the engines' parts together. The answers come packed in the engine's
// memory, of the records laid out in rifcat/answers.h.
import {CLOCK_WORDS} from '../shared/engine_constants.js';
import {FACT_KEYS} from '../shared/protocol.js';
import {Fields, layoutsOf} from './answer_fields.js';
import {packGroups} from '../shared/message_groups.js';

/**
 * @typedef {import('./engine_host.js').EngineModule} EngineModule
 * @typedef {import('../shared/story_types.js').Stamp} Stamp
 * @typedef {import('../shared/story_types.js').ClockLines} ClockLines
 * @typedef {import('../shared/story_types.js').StorySummary} StorySummary
 * @typedef {import('../shared/story_types.js').EntryFound} EntryFound
 * @typedef {import('../shared/story_types.js').StoryQuery} StoryQuery
 * @typedef {import('../shared/story_types.js').SectionClock} SectionClock
 * @typedef {import('../shared/story_types.js').FileClock} FileClock
 * @typedef {import('../shared/story_types.js').FactPlace} FactPlace
 * @typedef {import('../shared/story_types.js').Orders} Orders
 * @typedef {import('../shared/story_types.js').Merged} Merged
 */

const encoder = new TextEncoder();
// The forms a bound of the log takes, as the engine reads them.
const TIME_FORMS = 'Write a date (2025-01-05 or jan/05/2025) for the whole day, or a date and a time ' +
  '(2025-01-05 09:00, 2025-01-05T09:00:00 or jan/05/2025 09:00:00).';

export class StoryReader {
  /**
   * @param {EngineModule} engine
   * @param {() => number} fileHandle
   */
  constructor(engine, fileHandle) {
    this.engine = engine;
    this.fileHandle = fileHandle;
    this.size = 0;  // entries in the story last read
    /** @type {import('./answer_fields.js').Layouts | null} the engine's, asked once */
    this.layouts = null;
  }

  /**
   * Calls `call` with `keys` copied into the engine's memory, and reads its
   * answer with `read`.
   * @template T
   * @param {number[]} keys
   * @param {(ids: number) => number} call
   * @param {(fields: Fields) => T} read
   * @returns {T}
   */
  withKeys(keys, call, read) {
    return this.withIds(keys, (ids) => this.answer(call(ids), read));
  }

  /**
   * `use` of `keys` copied into the engine's memory, freed after it.
   * @template T
   * @param {number[]} keys
   * @param {(ids: number) => T} use
   * @returns {T}
   */
  withIds(keys, use) {
    const e = this.engine;
    const ids = e._malloc(Math.max(4, keys.length * 4));
    if (ids === 0) throw new Error('out of memory');
    try {
      new Int32Array(e.HEAPU8.buffer, ids, keys.length).set(keys);
      return use(ids);
    } finally {
      e._free(ids);
    }
  }

  /**
   * @template T
   * @param {number} at where the engine put its answer's place and size
   * @param {(fields: Fields) => T} read
   * @returns {T}
   */
  answer(at, read) {
    if (at === 0) throw new Error('out of memory');
    const e = this.engine;
    const [place, size] = new Uint32Array(e.HEAPU8.buffer, at >>> 0, 2);
    this.layouts ??= layoutsOf(e);
    const fields = new Fields(this.layouts, e.HEAPU8, place, size);
    const out = read(fields);
    // An answer read otherwise than it was written is the engine's and the
    // worker's disagreement, not the file's.
    if (fields.at !== size) {
      throw new Error(`The engine's answer holds ${size} bytes, of which ${fields.at} were read.`);
    }
    return out;
  }

  /**
   * Calls `begin` with `keys` copied into the engine's memory.
   * @param {number[]} keys
   * @param {(ids: number) => number} begin false when the memory cannot be had
   */
  beginWith(keys, begin) {
    if (!this.withIds(keys, begin)) throw new Error('out of memory');
  }

  /**
   * Begins to look for what sections `keys` say of the clock; clockStep()
   * looks.
   * @param {number[]} keys
   */
  clockBegin(keys) {
    this.beginWith(keys, (ids) => this.engine._rifcat_story_clock(this.fileHandle(), ids, keys.length));
  }

  /**
   * Looks through about `budget` more bytes: null while some remain, then
   * what each section says, in the order asked.
   * @param {number} budget
   * @returns {ClockLines[] | null}
   */
  clockStep(budget) {
    const status = this.engine._rifcat_story_clock_step(this.fileHandle(), budget);
    if (status === 1) return null;
    this.failIf(status);
    return this.answer(this.engine._rifcat_story_answer(this.fileHandle()),
        (f) => Array.from({length: f.count()}, () => /** @type {ClockLines} */ (f.record('clockLines'))));
  }

  /**
   * Throws for a step's status other than done (0) or more (1).
   * @param {number} status
   */
  failIf(status) {
    if (status === -1) throw new Error('out of memory');
    if (status !== 0) throw new Error('No story is being read: a section of it was let go.');
  }

  /**
   * Begins to read the story of sections `keys`, dated by `clock`, in place
   * of the last one; step() reads it.
   * @param {number[]} keys
   * @param {Stamp | null} clock
   */
  begin(keys, clock) {
    const c = clock || [0, 0, 0, 0, 0, 0];
    this.size = 0;
    this.beginWith(keys, (ids) => this.engine._rifcat_story(this.fileHandle(), ids, keys.length, clock ? 1 : 0, ...c));
  }

  /**
   * Reads about `budget` more bytes of the story begun: null while some
   * remain, then the story.
   * @param {number} budget
   * @returns {StorySummary | null}
   */
  step(budget) {
    const status = this.engine._rifcat_story_step(this.fileHandle(), budget);
    if (status === 1) return null;
    this.failIf(status);
    return this.answer(this.engine._rifcat_story_answer(this.fileHandle()), (f) => {
      const head = f.record('storyHead');
      const {entries, first, last, untimed, beforeClock, firstSet} = head;
      const severities = [head.critical, head.error, head.warning, head.info, head.debug, head.other];
      const facts = [];
      for (let k = 0; k < head.facts; k++) {
        const fact = f.record('fact');
        facts.push({...fact, key: FACT_KEYS[fact.key]});
      }
      this.size = entries;
      const times = new Float64Array(entries);
      for (let k = 0; k < entries; k++) times[k] = f.f64();
      const sections = new Int32Array(entries);
      for (let k = 0; k < entries; k++) sections[k] = f.i32();
      const kinds = f.bytes.slice(f.at, f.at + entries);
      f.at += entries;
      return {entries, severities, first, last, untimed, beforeClock, firstSet, facts, times, sections, kinds};
    });
  }

  /**
   * The places, in the story's order, of the entries that match `q`.
   * @param {StoryQuery} q
   * @returns {Uint32Array}
   */
  match(q) {
    return this.asked(q, 0, (f) => f.u32s(f.count()));
  }

  /**
   * The entries that match `q`, grouped by their messages' shapes, the
   * most entries first.
   * @param {StoryQuery} q
   * @returns {import('../shared/message_groups.js').Groups}
   */
  groups(q) {
    return this.asked(q, 1, (f) => {
      const groups = Array.from({length: f.count()}, () => f.record('messageGroup'));
      return packGroups(groups.map((g) => g.shape), groups.map((g) => g.count), groups.map((g) => g.severities),
          groups.map((g) => g.first), groups.map((g) => g.last));
    });
  }

  /**
   * The engine's answer to `q`, its places (`grouped` 0) or its groups (1),
   * read with `read`.
   * @template T
   * @param {StoryQuery} q
   * @param {0 | 1} grouped
   * @param {(fields: Fields) => T} read
   * @returns {T}
   */
  asked(q, grouped, read) {
    const e = this.engine;
    const from = q.from === null ? null : this.secondsOf(q.from, 'From');
    const to = q.to === null ? null : this.secondsOf(q.to, 'To');
    const topics = encoder.encode(q.topics.join(','));
    const text = encoder.encode(q.text);
    const shape = encoder.encode(q.shape ?? '');
    const p = e._malloc(topics.length + text.length + shape.length + 1);
    if (p === 0) throw new Error('out of memory');
    try {
      e.HEAPU8.set(topics, p);
      e.HEAPU8.set(text, p + topics.length);
      e.HEAPU8.set(shape, p + topics.length + text.length);
      const at = e._rifcat_story_query(this.fileHandle(), grouped, q.severities, p, topics.length, p + topics.length, text.length,
          from === null ? 0 : 1, from ?? 0, to === null ? 0 : 1, to ?? 0, p + topics.length + text.length,
          q.shape === null ? -1 : shape.length);
      return this.answer(at, read);
    } finally {
      e._free(p);
    }
  }

  /**
   * The seconds of a query's bound, read by the engine (spanOfText): the
   * first that From covers, the last that To does.
   * @param {string} text
   * @param {'From' | 'To'} bound
   */
  secondsOf(text, bound) {
    const e = this.engine;
    const bytes = encoder.encode(text);
    const p = e._malloc(Math.max(1, bytes.length));
    if (p === 0) throw new Error('out of memory');
    let seconds;
    try {
      e.HEAPU8.set(bytes, p);
      seconds = e._rifcat_seconds_of_text(p, bytes.length, bound === 'To' ? 1 : 0);
    } finally {
      e._free(p);
    }
    if (Number.isNaN(seconds)) throw new Error(bound + ' "' + text + '" is not a time. ' + TIME_FORMS);
    return seconds;
  }

  /**
   * `use` of room for `bytes` bytes in the engine's memory, freed after it.
   * @template T
   * @param {number} bytes
   * @param {(at: number) => T} use
   * @returns {T}
   */
  withRoom(bytes, use) {
    const p = this.engine._malloc(Math.max(8, bytes));
    if (p === 0) throw new Error('out of memory');
    try {
      return use(p);
    } finally {
      this.engine._free(p);
    }
  }

  /**
   * The file's clock, chosen by the engine from what every section says.
   * @param {SectionClock[]} said
   * @returns {FileClock}
   */
  chooseClock(said) {
    const e = this.engine;
    return this.withRoom(said.length * CLOCK_WORDS * 4, (p) => {
      const words = new Int32Array(e.HEAPU8.buffer, p, said.length * CLOCK_WORDS);
      said.forEach(({section, lines}, k) => {
        words[k * CLOCK_WORDS] = section;
        [lines.date, lines.time, lines.exportHeader].forEach((stamp, j) => {
          const at = k * CLOCK_WORDS + 1 + 7 * j;
          words[at] = stamp ? 1 : 0;
          if (stamp) words.set(stamp, at + 1);
        });
      });
      return this.answer(e._rifcat_story_choose_clock(this.fileHandle(), p, said.length), (f) => {
        const {clock, text, section} = f.record('fileClock');
        return {clock, text: clock ? text : null, section};
      });
    });
  }

  /**
   * The places in `facts` of the file's facts, chosen by the engine, in the
   * order of FACT_KEYS.
   * @param {FactPlace[]} facts
   * @returns {number[]}
   */
  chooseFacts(facts) {
    const e = this.engine;
    return this.withRoom(facts.length * 24, (p) => {
      const values = new Float64Array(e.HEAPU8.buffer, p, facts.length * 3);
      facts.forEach((f, k) => {
        const key = FACT_KEYS.indexOf(f.key);
        if (key < 0) throw new Error('There is no fact "' + f.key + '".');
        values.set([f.section, key, f.line], 3 * k);
      });
      return this.answer(e._rifcat_story_choose_facts(this.fileHandle(), p, facts.length),
          (f) => [...f.u32s(f.count())]);
    });
  }

  /**
   * The engines' orders merged into the file's, by the engine.
   * @param {Orders} orders
   * @returns {Merged}
   */
  merge({sizes, times, sections}) {
    const e = this.engine;
    const n = times.length;
    const bytes = 8 * n + 4 * n + 4 * sizes.length;
    return this.withRoom(bytes, (p) => {
      new Float64Array(e.HEAPU8.buffer, p, n).set(times);
      new Int32Array(e.HEAPU8.buffer, p + 8 * n, n).set(sections);
      new Uint32Array(e.HEAPU8.buffer, p + 12 * n, sizes.length).set(sizes);
      const at = e._rifcat_story_merge(this.fileHandle(), p + 12 * n, sizes.length, p, p + 8 * n);
      return this.answer(at, (f) => {
        const place = f.u32s(f.count());
        const engine = f.bytes.slice(f.at, f.at + n);
        f.at += n;
        return {place, engine};
      });
    });
  }

  /**
   * The entries at `places` of the story's order.
   * @param {number[]} places
   * @returns {EntryFound[]}
   */
  rows(places) {
    for (const k of places) {
      if (!(k >= 0 && k < this.size)) throw new Error('The story has no entry ' + k + '.');
    }
    return this.withKeys(places, (ids) => this.engine._rifcat_story_rows(this.fileHandle(), ids, places.length),
        (f) => Array.from({length: f.count()}, () => /** @type {EntryFound} */ (f.record('row'))));
  }
}
