// @ts-check
// The comparison of the file open (A) with a second one (B), once both are
// decoded: the rows of matched sections, and each pair compared where A's
// content lies: B's content is read from its engines and handed to the
// engine that keeps A's, which compares it line by line. Pairs go in
// batches, one engine of A each, several at once in row order, so that the
// engines of A work side by side and many small sections are few messages.
import {countStatuses, matchSections} from '../../shared/comparison.js';
import {label, lineText} from '../sections/model.js';
import {Op} from '../../shared/protocol.js';

// A batch holds up to this many pairs, or this many bytes of B's content;
// at most this many batches, and bytes, are on their way.
const PAIR_BATCH_PAIRS = 512;
const PAIR_BATCH_BYTES = 8 << 20;
const BATCHES_IN_FLIGHT = 16;
const BATCH_BYTES_IN_FLIGHT = 64 << 20;

const encoder = new TextEncoder();

/**
 * @typedef {import('../sections/model.js').Model} Model
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('../engines/engine_content.js').EngineContent} EngineContent
 * @typedef {import('../../shared/comparison.js').Row} Row
 * @typedef {import('../../shared/comparison.js').PairResult} PairResult
 * @typedef {import('../../shared/comparison.js').Why} Why
 * @typedef {{model: Model, content: EngineContent}} Side
 * @typedef {'a' | 'b'} SideName
 */

export const NOT_COMPUTED = 'The diff was not computed: the two texts have too little in common ' +
  'for the work allowed.';

/**
 * Why a pair has no line diff, in a sentence.
 * @param {Why} why
 * @param {Row} row
 */
export function whyText(why, row) {
  const a = (row.result?.sizes[0] ?? 0).toLocaleString();
  const b = (row.result?.sizes[1] ?? 0).toLocaleString();
  switch (why.kind) {
    case 'binary':
      return 'Binary content differs.';
    case 'not-computed':
      return NOT_COMPUTED;
    case 'too-large':
      return 'Not compared: a side is larger than the page holds (' + a + ' and ' + b + ' bytes).';
    case 'no-memory':
      return 'Not compared: an engine had not the memory.';
    case 'error':
      return 'Not compared: ' + why.message;
  }
}

export class CompareSession {
  /**
   * @param {Side} a
   * @param {Side} b
   */
  constructor(a, b) {
    this.a = a;
    this.b = b;
    /** @type {Row[]} */
    this.rows = [];
    this.pairs = 0;     // pairs to compare
    this.compared = 0;  // pairs compared so far
    this.done = false;
    this.closed = false;
    this.version = 0;   // moves on whenever a row changes
    /** @type {{row: Row, diff: Promise<Uint32Array | null>} | null} the latest diff asked for */
    this.latest = null;
  }

  /**
   * The section of `row` in side `side`, or null where it is absent.
   * @param {Row} row
   * @param {SideName} side
   */
  sectionOf(row, side) {
    const position = side === 'a' ? row.a : row.b;
    return position > 0 ? this[side].model.sections[position - 1] : null;
  }

  counts() {
    return countStatuses(this.rows);
  }

  /**
   * Matches the sections and compares every pair; `onProgress` is called as
   * rows are settled. Resolves once every row has its status.
   * @param {() => void} onProgress
   */
  async run(onProgress) {
    // Names as their bytes, so that two names that differ only in bytes
    // that are not UTF-8 do not match; only those need their bytes read.
    const latin1 = new TextDecoder('latin1');
    /** @param {Section} s */
    const keyOf = (s) => (s.name !== null && s.header && s.name.includes('\uFFFD') ?
      '\uFFFD' + latin1.decode(s.header) : s.name);
    const keysA = this.a.model.sections.map(keyOf);
    const keysB = this.b.model.sections.map(keyOf);
    // The page is let draw between steps of the matching.
    const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
    const matched = await matchSections(keysA, keysB, pause);
    if (this.closed) return;
    /** @type {Row[]} */
    const pending = [];
    /** @type {Row[]} */
    const rows = [];
    for (let k = 0; k < matched.length; k++) {
      if (k % 65536 === 65535) await pause();
      const {a, b, occurrence} = matched[k];
      /** @type {Row} */
      const row = {a, b, status: null, added: 0, removed: 0, result: null, why: null, occurrence};
      rows.push(row);
      if (!this.settleAtOnce(row)) pending.push(row);
    }
    if (this.closed) return;
    this.rows = rows;
    this.pairs = pending.length;
    this.version++;
    onProgress();
    // Batches in row order, each of pairs whose A side one engine keeps.
    /** @type {{rows: Row[], bytes: number}[]} */
    const batches = [];
    /** @type {Map<number, {rows: Row[], bytes: number}>} */
    const open = new Map();
    for (const row of pending) {
      const engine = /** @type {Section} */ (this.sectionOf(row, 'a')).engine;
      const size = this.sectionOf(row, 'b')?.size || 0;
      let batch = open.get(engine);
      if (!batch || batch.rows.length >= PAIR_BATCH_PAIRS || batch.bytes + size > PAIR_BATCH_BYTES) {
        batch = {rows: [], bytes: 0};
        open.set(engine, batch);
        batches.push(batch);
      }
      batch.rows.push(row);
      batch.bytes += size;
    }
    let next = 0;
    let bytes = 0;
    /** @type {Set<Promise<void>>} */
    const flying = new Set();
    while (next < batches.length || flying.size > 0) {
      while (next < batches.length && flying.size < BATCHES_IN_FLIGHT && (flying.size === 0 || bytes < BATCH_BYTES_IN_FLIGHT)) {
        const batch = batches[next++];
        bytes += batch.bytes;
        const job = this.compareBatch(batch.rows).then(() => {
          bytes -= batch.bytes;
          flying.delete(job);
          this.compared += batch.rows.length;
          this.version++;
          onProgress();
        });
        flying.add(job);
      }
      if (flying.size > 0) await Promise.race(flying);
      if (this.closed) return;
    }
    this.done = true;
    this.version++;
    onProgress();
  }

  /**
   * Gives `row` its status where no content need be compared; says whether
   * it did.
   * @param {Row} row
   */
  settleAtOnce(row) {
    const a = this.sectionOf(row, 'a');
    const b = this.sectionOf(row, 'b');
    if ((a && a.error !== null) || (b && b.error !== null)) {
      row.status = 'failed';
    } else if (!b) {
      row.status = 'only-a';
    } else if (!a) {
      row.status = 'only-b';
    } else if (a.size === 0 && b.size === 0) {
      row.status = 'same';
    } else if (a.notHeld || b.notHeld || a.engine < 0 || b.engine < 0) {
      // Whether the two are the same cannot be known.
      row.status = 'not-compared';
      row.why = {kind: 'too-large'};
      row.result = {binary: false, identical: false, complete: false, removed: 0, added: 0, first: 0,
        runs: null, sizes: [a.size || 0, b.size || 0]};
    } else {
      return false;
    }
    return true;
  }

  /**
   * Compares a batch of pairs whose A side one engine keeps: B's content is
   * read from the engines that keep it, then handed to that engine.
   * @param {Row[]} rows
   */
  async compareBatch(rows) {
    const a = rows.map((row) => /** @type {Section} */ (this.sectionOf(row, 'a')));
    const b = rows.map((row) => /** @type {Section} */ (this.sectionOf(row, 'b')));
    /** @type {(PairResult | null)[]} */
    let results = rows.map(() => null);
    /** @type {string | null} */
    let failure = null;
    try {
      /** @type {Map<number, number[]>} the pairs by the engine that keeps B's side */
      const byEngine = new Map();
      b.forEach((s, k) => {
        const ks = byEngine.get(s.engine);
        if (ks) ks.push(k);
        else byEngine.set(s.engine, [k]);
      });
      /** @type {Uint8Array[]} */
      const others = new Array(rows.length);
      await Promise.all([...byEngine].map(async ([engine, ks]) => {
        const read = await this.b.content.ask(engine, Op.READ_MANY, {keys: ks.map((k) => b[k].key)});
        ks.forEach((k, j) => {
          others[k] = read[j];
        });
      }));
      results = await this.a.content.ask(a[0].engine, Op.COMPARE_MANY, {keys: a.map((s) => s.key), others});
    } catch (error) {
      if (this.closed) return;
      failure = /** @type {Error} */ (error).message;
    }
    rows.forEach((row, k) => this.settle(row, results[k], failure));
  }

  /**
   * Sets a pair's status from what the engine said of it, or from why it
   * could not be asked.
   * @param {Row} row
   * @param {PairResult | null} result null when the engine had not the memory
   * @param {string | null} failure
   */
  settle(row, result, failure = null) {
    row.result = result;
    if (failure !== null) {
      row.status = 'not-compared';
      row.why = {kind: 'error', message: failure};
    } else if (!result) {
      row.status = 'not-compared';
      row.why = {kind: 'no-memory'};
    } else if (result.identical) {
      row.status = 'same';
    } else {
      row.status = 'changed';
      if (result.binary) {
        row.why = {kind: 'binary'};
      } else if (result.complete) {
        row.added = result.added;
        row.removed = result.removed;
      } else {
        row.why = {kind: 'not-computed'};
      }
    }
  }

  /**
   * The edit script of a changed text pair, as runs; null when there is
   * none to draw. The latest one asked for is kept.
   * @param {Row} row
   * @returns {Promise<Uint32Array | null>}
   */
  runsOf(row) {
    if (this.latest && this.latest.row === row) return this.latest.diff;
    const diff = this.fetchRuns(row);
    this.latest = {row, diff};
    return diff;
  }

  /** @param {Row} row */
  async fetchRuns(row) {
    const a = this.sectionOf(row, 'a');
    const b = this.sectionOf(row, 'b');
    if (!a || !b || row.status !== 'changed' || !row.result || row.result.binary || !row.result.complete) {
      return null;
    }
    const result = await this.a.content.of(a, Op.COMPARE, {other: await this.b.content.read(b), withRuns: true});
    return result && result.runs;
  }

  /**
   * The name of `row`'s section in a header, with its occurrence where
   * the name repeats.
   * @param {Row} row
   */
  nameOf(row) {
    const s = /** @type {Section} */ (this.sectionOf(row, row.a > 0 ? 'a' : 'b'));
    return label(s) + (row.occurrence > 1 ? ' #' + row.occurrence : '');
  }

  /**
   * The unified diff of every row that differs, in row order, as diff -u
   * writes it: each pair's `---` and `+++` lines name the file and the
   * section. What has no line diff is said in a line of its own, which
   * patch passes over. Each section's diff is made by the engine that keeps
   * it.
   * @param {string} fileA
   * @param {string} fileB
   * @returns {Promise<Uint8Array[]>}
   */
  async unified(fileA, fileB) {
    /** @type {Uint8Array[]} */
    const out = [];
    /** @param {string} line */
    const say = (line) => out.push(encoder.encode(line + '\n'));
    const none = () => new Uint8Array(0);
    for (const row of this.rows) {
      if (row.status === 'same' || row.status === null) continue;
      const name = this.nameOf(row);
      const from = fileA + ': ' + name;
      const to = fileB + ': ' + name;
      const a = this.sectionOf(row, 'a');
      const b = this.sectionOf(row, 'b');
      /** @type {Uint8Array | null} */
      let diff = null;
      if (row.status === 'failed') {
        for (const [file, s] of /** @type {const} */ ([[fileA, a], [fileB, b]])) {
          if (s && s.error !== null && s.line) say('Failed in ' + file + ': ' + lineText(s.line));
        }
      } else if (row.status === 'only-a' || row.status === 'only-b') {
        const [file, s, side] = row.status === 'only-a' ? [fileA, a, this.a] : [fileB, b, this.b];
        if (!s) continue;
        if (s.notHeld || s.engine < 0) {
          say('Only in ' + file + ', not held: ' + name + ' (' + (s.size || 0) + ' bytes)');
        } else if (row.status === 'only-a') {
          diff = await side.content.of(s, Op.UNIFIED, {kind: 'removed', other: none(), from, to: '/dev/null'});
        } else {
          diff = await side.content.of(s, Op.UNIFIED, {kind: 'added', other: none(), from: '/dev/null', to});
        }
      } else if (a && b) {
        const sizes = ' ' + from + ' (' + (a.size || 0) + ' bytes) and ' + to + ' (' + (b.size || 0) + ' bytes)';
        const why = row.why;
        if (why && why.kind === 'binary') {
          say('Binary content differs:' + sizes);
        } else if (!why && row.result && row.result.complete) {
          diff = await this.a.content.of(a, Op.UNIFIED, {kind: 'pair', other: await this.b.content.read(b), from, to});
        } else if (why && why.kind === 'not-computed' && row.result) {
          say(NOT_COMPUTED + sizes + '; the first line that differs is line ' + row.result.first);
        } else {
          say((why ? whyText(why, row) : 'Not compared.') + sizes);
        }
      }
      if (diff) out.push(diff);
    }
    // The pairs' records after the line diff, where patch passes over them.
    for (const row of this.rows) {
      const found = await this.recordChanges(row);
      if (found) say(found.text.replace(/\n$/, ''));
    }
    return out;
  }

  /**
   * What changed between the records of a changed pair's sections, by the
   * engine that keeps A's; null for a row with no such pair, or when
   * neither side's records changed.
   * @param {Row} row
   * @returns {Promise<import('../../shared/record_types.js').RecordChanges | null>}
   */
  async recordChanges(row) {
    const a = this.sectionOf(row, 'a');
    const b = this.sectionOf(row, 'b');
    if (!a || !b || row.status !== 'changed' || !row.result || row.result.binary) return null;
    if (a.engine < 0 || b.engine < 0 || a.notHeld || b.notHeld) return null;
    const found = await this.a.content.of(a, Op.RECORD_CHANGES, {other: await this.b.content.read(b), name: this.nameOf(row)});
    return found.changes.length > 0 ? found : null;
  }

  close() {
    this.closed = true;
    this.latest = null;
  }
}
