// @ts-check
// The file as the engines reported it: its sections, where the content of
// each is kept, and the report that the command line would print. It
// applies the engines' events and knows nothing of drawing.
import {sameBytes} from '../../shared/bytes.js';
import {humanSize} from '../dom/format.js';
import {EventKind, KEPT} from '../../shared/protocol.js';

// Content is kept up to these sizes, by the decoding engines; a section past
// either is listed with its size, and its content, checked by the engine,
// is let go.
export const HOLD_PER_SECTION = 512 * 2 ** 20;
export const HOLD_IN_ALL = 2 ** 30;

const utf8 = new TextDecoder('utf-8');  // invalid bytes become U+FFFD

/**
 * @typedef {{
 *   position: number,          // from 1, in file order
 *   name: string | null,       // null when it failed before its name was read
 *   header: Uint8Array | null, // the report's header line
 *   size: number | null,       // once ended
 *   trailer: Uint8Array | null,
 *   error: string | null,      // the decoder's message, once failed
 *   line: Uint8Array | null,   // the report's error line
 *   notHeld: boolean,          // its content was decoded and checked, and is too large to keep
 *   released: boolean,         // its content was kept, by engines closed since (a cancelled run)
 *   hex: boolean | null,       // shown as hex: null until decided
 *   engine: number,            // the decoding engine that keeps its content, or -1
 *   key: number,               // the section's number there
 * }} Section
 * @typedef {'empty' | 'loading' | 'done' | 'failed'} LoadState
 */

/**
 * The text of a report line, without its line feed.
 * @param {Uint8Array} bytes
 */
export function lineText(bytes) {
  const t = utf8.decode(bytes);
  return t.endsWith('\n') ? t.slice(0, -1) : t;
}

/**
 * How a section is named in sentences: its name, or its position when it
 * has none.
 * @param {Section} s
 */
export function label(s) {
  if (s.name === null) return 'Section ' + s.position + ' (no name)';
  return s.name === '' ? 'Section ' + s.position + ' (empty name)' : s.name;
}

/** @param {Section} s */
export function describe(s) {
  return 'section ' + s.position + ' (' + label(s) + ', ' + humanSize(s.size || 0) + ')';
}

export function limits() {
  return humanSize(HOLD_PER_SECTION) + ' for one section, ' + humanSize(HOLD_IN_ALL) + ' in all';
}

export class Model {
  /** @type {LoadState} */
  state = 'empty';
  fileName = '';
  total = 0;
  read = 0;
  /** @type {Section[]} */
  sections = [];
  failed = 0;
  /** @type {Blob | null} the file, to read again for a section not held */
  blob = null;
  /** @type {{line: Uint8Array} | null} when the engine stopped the run */
  stop = null;
  /** @type {string | null} the page's own reason when the run could not finish */
  failure = null;
  /** @type {Section | null} the section whose name has come and whose end has not */
  pending = null;
  held = 0;  // bytes of content held, all sections together
  released = false;  // the engines were closed before the file was done: no content is held

  // No file.
  clear() {
    this.state = 'empty';
    this.fileName = '';
    this.total = 0;
    this.read = 0;
    this.sections = [];
    this.failed = 0;
    this.blob = null;
    this.stop = null;
    this.failure = null;
    this.pending = null;
    this.held = 0;
    this.released = false;
  }

  /**
   * @param {string} name
   * @param {Blob} blob
   */
  reset(name, blob) {
    this.clear();
    this.state = 'loading';
    this.fileName = name;
    this.total = blob.size;
    this.blob = blob;
  }

  /**
   * Applies a batch of a section's events from the decoding engine that
   * keeps its content, `source`; the stop line comes from none.
   * @param {import('../../shared/protocol.js').EngineEvent[]} events
   * @param {{engine: number, key: number}} source
   * @returns {Section[]} the sections whose content the page cannot hold,
   *   which their engine should let go of
   */
  apply(events, source) {
    /** @type {Section[]} */
    const dropped = [];
    for (const e of events) {
      if (e.kind === EventKind.NAME) {
        this.pending = this.newSection(utf8.decode(e.a), e.b);
      } else if (e.kind === EventKind.END) {
        const s = this.pending || this.newSection(null, null);
        s.size = e.size;
        // Kept by its engine (END's one byte says so), unless it could not
        // be or the page holds enough already.
        const kept = e.a.length === 1 && e.a[0] === KEPT;
        if (kept && source.engine >= 0 && this.held + e.size <= HOLD_IN_ALL) {
          s.engine = source.engine;
          s.key = source.key;
          this.held += e.size;
        } else {
          s.notHeld = e.size > 0;
          if (kept && source.engine >= 0) dropped.push({...s, engine: source.engine, key: source.key});
        }
        // Every trailer is the same few bytes: one copy serves them all.
        const previous = this.sections.length > 0 ? this.sections[this.sections.length - 1].trailer : null;
        s.trailer = previous !== null && sameBytes(e.b, previous) ? previous : e.b;
        this.sections.push(s);
        this.pending = null;
      } else if (e.kind === EventKind.FAILED) {
        const s = this.pending || this.newSection(null, null);
        s.error = utf8.decode(e.a);
        s.line = e.b;
        this.sections.push(s);
        this.failed++;
        this.pending = null;
      } else if (e.kind === EventKind.STOPPED) {
        this.stop = {line: e.b};
      }
    }
    return dropped;
  }

  /**
   * @param {string | null} name
   * @param {Uint8Array | null} header
   * @returns {Section}
   */
  newSection(name, header) {
    return {
      position: this.sections.length + 1,
      name,
      header,
      size: null,
      trailer: null,
      error: null,
      line: null,
      notHeld: false,
      released: false,
      hex: null,
      engine: -1,
      key: -1,
    };
  }

  /**
   * Exactly what `rifcat FILE` prints: the engines' texts and the content,
   * read from the engine that keeps it through `read`. Rejects when a
   * section's content is not held.
   * @param {(s: Section) => Promise<Uint8Array>} read
   */
  async report(read) {
    /** @type {Uint8Array[]} */
    const parts = [];
    for (const s of this.sections) {
      if (s.notHeld) {
        throw new Error('The report cannot be given: ' + describe(s) +
            ' is larger than the page holds (' + limits() + ').');
      }
      if (s.released) {
        throw new Error('The report cannot be given: the content of ' + describe(s) +
            ' is no longer held, since the decoding did not finish. Open the file again.');
      }
      if (s.header) parts.push(s.header);
      if (s.error === null) {
        if (s.engine >= 0) parts.push(await read(s));
        if (s.trailer) parts.push(s.trailer);
      } else if (s.line) {
        parts.push(s.line);
      }
    }
    if (this.stop) parts.push(this.stop.line);
    let total = 0;
    for (const p of parts) total += p.length;
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  // The sections as the test API gives them.
  summaries() {
    return this.sections.map((s) => ({
      name: s.name,
      size: s.error === null ? s.size : null,
      error: s.error,
    }));
  }
}
