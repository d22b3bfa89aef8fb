// @ts-check
// What the page and the decoding worker say to each other, defined once for
// both: the message types, the requests about kept content and their
// replies (listed in operations.js), the engine's event kinds and other
// constants (made from engine.cpp's) and the packed form in which events
// cross.
//
//   page -> worker: {type: 'init', module, kernel}
//                       the compiled engine and search kernel, first
//                   {type: 'open', mode, name, keepAtMost, only, inflater, pieceBytes}
//                       a new run, in one of the engine's ways (Mode):
//                       `name` goes into messages; content longer than keepAtMost
//                       bytes is checked, not handed out; with `only` (a position
//                       from 1), just that section's events come; with `inflater`,
//                       a decoding engine may have the browser inflate a large
//                       section's stream; with `pieceBytes`, a framing engine hands
//                       the text of a section on in pieces of that size
//                       (TEXT_PIECE) while it is read
//                   {type: 'piece', buffer}   the next bytes of the file
//                   {type: 'finish'}          the end of the file
//                   {type: 'decode', ids, buffers}
//                       sections' texts, to a decoding engine, one buffer
//                       each; each one's id comes back with its events, and
//                       names its kept content; after pieces of a section
//                       (decode-piece), its text is the rest
//                   {type: 'decode-piece', id, buffer}
//                       a piece of the text of section `id`, to the
//                       decoding engine that gets the rest, which decodes
//                       and inflates it as it comes
//                   {type: 'decode-drop', id}  the pieces of section `id`
//                                             were no section after all
//                   {type: 'request', req, op, args}
//                       a question about kept content (Op, Ops), or,
//                       to an engine of its own, for a redacted copy of
//                       a file or of a part of one (Op.REDACT_*)
//                   {type: 'cancel', req}     request `req` is no longer
//                                             wanted; dropped if not begun
//   worker -> page: {type: 'events', packed, length, pieces, marks}
//                       events, packed (see EventWriter); from a decoding
//                       engine, `marks` says whose they are
//                   {type: 'fed', bytes}      a piece has been framed
//                   {type: 'piece-decoded', id, bytes}
//                                             a piece of a section's text
//                                             has been decoded
//                   {type: 'decoded', ids, inflated}
//                       sections' texts have been decoded; `inflated`,
//                       those whose streams the browser inflated
//                   {type: 'reply', req, result} or {type: 'reply', req, error}
//                                             the answer to request `req`,
//                                             or why it failed
//                   {type: 'done'}            the run is over
//                   {type: 'error', message}  the engine could not go on
//
// Events go in batches of a few thousand, each batch one transferred buffer,
// because the cost of a message grows with the square of its transfer list
// in some browsers. A large piece of content travels in a buffer of its own,
// so that content the page drops does not keep a batch alive.

export const Message = Object.freeze({
  INIT: 'init',
  OPEN: 'open',
  PIECE: 'piece',
  FINISH: 'finish',
  DECODE: 'decode',
  DECODE_PIECE: 'decode-piece',
  DECODE_DROP: 'decode-drop',
  PIECE_DECODED: 'piece-decoded',
  REQUEST: 'request',
  CANCEL: 'cancel',
  EVENTS: 'events',
  FED: 'fed',
  DECODED: 'decoded',
  REPLY: 'reply',
  DONE: 'done',
  ERROR: 'error',
  READY: 'ready',
});

// The questions the page asks of the engines, their names and their types,
// listed once in operations.js.
export {Op, transferOf} from './operations.js';
/**
 * @typedef {import('./operations.js').Ops} Ops
 * @typedef {import('./operations.js').OpName} OpName
 * @typedef {import('./operations.js').Request} Request
 */

/**
 * The replies' types.
 * @typedef {{start: number, end: number, line: number, continued: boolean,
 *            cut: boolean}} Row
 *   bytes [start, end) of the content, moved to whole characters; `line`
 *   the line's number; `continued` when the row goes on with a line begun
 *   above, `cut` when the line goes on below
 * @typedef {{rows: number, lastLine: number, complete: boolean}} Layout
 *   a section's rows and its last line's number, each a guess from the share
 *   indexed until `complete`
 * @typedef {{rows: Row[], from: number, text: Uint8Array, layout: Layout}} RowsReply
 *   the rows, and the bytes from the first row's start to the last's end
 * @typedef {{starts: Uint32Array, lengths: Uint32Array, text: Uint8Array,
 *            total: number}} LinesReply
 * @typedef {{counts: number[], offsets: Uint32Array[]}} SearchReply
 * @typedef {{first: number, offsets: Uint32Array}} HitsReply
 *   some of a section's hits: the number of the first (from 0, as counted
 *   from the content's start; the hits counted when there are none) and
 *   their offsets
 * @typedef {import('./comparison.js').PairResult} PairResult
 */

/**
 * A redacted copy (rifcat_redact_*), a part at a time for the page to spread
 * over engines: where to cut the file (redact-cuts, which gives it back),
 * what each part teaches (redact-learn), each part's copy with what every
 * part taught, in file order (redact), and the last section from what the
 * parts said (redact-finish). `key` is a key file's whole when `keyFile`
 * (the engine drops one line end at its end, as keyOfFile does).
 * @typedef {{users: boolean, addresses: boolean, macs: boolean, serials: boolean, identity: boolean}} RedactChoices
 *   what is replaced beyond the secrets, each by choice
 * @typedef {{sections: number, changed: number, replaced: {kind: string, count: number}[],
 *            leftOut: {name: string, why: string}[]}} RedactedSaid
 *   the sections read and changed; each kind's count, in the core's order
 *   (secrets first); the sections left out, each one's name ('' when it
 *   could not be read) and why
 * @typedef {RedactedSaid & {failure: string | null, bytes: Uint8Array, said: Uint8Array}} RedactedPart
 *   a part's copy (`bytes`, empty with a `failure`), and what it says (`said`)
 * @typedef {RedactedSaid & {failure: string | null, bytes: Uint8Array, summary: string}} Redacted
 *   the copy (`bytes`, a new support file, empty with a `failure`; of
 *   redact-finish, its last section) and the core's one line of what it
 *   replaced and left out
 */

// The engine's ways: framing and decoding at once, framing alone (each
// section's text comes out as a TEXT event), decoding alone.
export const Mode = Object.freeze({
  INLINE: 'inline',
  FRAME: 'frame',
  DECODE: 'decode',
  DECODE_PIECE: 'decode-piece',
  DECODE_DROP: 'decode-drop',
  PIECE_DECODED: 'piece-decoded',
});

// What each kind carries in `a` and `b`:
//   NAME:    the name's bytes; the report's header line
//   CONTENT: a piece of the content; nothing
//   END:     from a decoding engine one byte, KEPT when it keeps the
//            content, nothing from the others; the report's trailer (and
//            `size`, the content's size)
//   FAILED:  the message; the report's "Error decoding RIF section" line
//   STOPPED: the message; the report's "Error reading RIF file" line
//   TEXT:    a section's text, undecoded (after TEXT_PIECEs, the rest of
//            it); nothing
//   TEXT_PIECE: a piece of the text of a section still being read; nothing
//   TEXT_DROPPED: the pieces since the last TEXT were no section; nothing
//
// The engine's own constants, made from engine.cpp (engine_constants.js):
// the event kinds and END's KEPT and NOT_KEPT; each mode's number for
// rifcat_open (ENGINE_MODE, by the modes' names above); the bits of a
// redacted copy's choices, as rifcat_redact takes them (REDACT_CHOICE); a
// fact's key by its place (story.h's kFactKeys) and the severities by their
// number (story.h's Severity); and the words of a comparison's answer
// (rifcat_compare), by their place, the runs following the header, two
// words each.
export {CompareWord, ENGINE_MODE, EventKind, FACT_KEYS, KEPT, NOT_KEPT, REDACT_CHOICE, SEVERITIES}
  from './engine_constants.js';

/**
 * @typedef {{kind: number, a: Uint8Array, b: Uint8Array, size: number}} EngineEvent
 * @typedef {{type: typeof Message.EVENTS, packed: ArrayBuffer, length: number,
 *            pieces: ArrayBuffer[], marks: number[]}} EventsMessage
 *   `marks` holds pairs: a section's id and how many of the events, in
 *   order, are its; empty when the events are nobody's in particular
 */

// A batch is flushed at this many events or bytes, whichever comes first;
// content pieces of at least OWN_BUFFER bytes go in buffers of their own.
export const EVENT_BATCH_EVENTS = 4096;
export const EVENT_BATCH_BYTES = 1 << 20;
export const OWN_BUFFER = 64 << 10;

// Each event: kind, a's length, b's length and a's piece (u32 each; the
// piece is ~0 when `a` follows inline), the size (f64), then a's bytes
// (when inline) and b's bytes.
const HEADER = 24;
const INLINE = 0xffffffff;

// Packs events into batches and hands each full batch to `post`, with the
// buffers to transfer.
export class EventWriter {
  /** @param {(message: EventsMessage, transfer: ArrayBuffer[]) => void} post */
  constructor(post) {
    this.post = post;
    this.buffer = new Uint8Array(0);
    this.view = new DataView(this.buffer.buffer);
    this.used = 0;
    this.count = 0;
    /** @type {ArrayBuffer[]} */
    this.pieces = [];
    /** @type {number[]} */
    this.marks = [];
    this.section = -1;  // whose events are added, or -1 for nobody's
  }

  /**
   * The events added from now on are section `id`'s (-1: nobody's).
   * @param {number} id
   */
  setSection(id) {
    this.section = id;
  }

  /**
   * `a` and `b` are copied at once, so they may be views of memory that
   * changes after the call.
   * @param {number} kind
   * @param {Uint8Array} a
   * @param {Uint8Array} b
   * @param {number} size
   */
  add(kind, a, b, size) {
    const own = a.length >= OWN_BUFFER;
    const need = HEADER + (own ? 0 : a.length) + b.length;
    if (this.used + need > this.buffer.length) this.grow(need);
    const v = this.view;
    let at = this.used;
    v.setUint32(at, kind, true);
    v.setUint32(at + 4, a.length, true);
    v.setUint32(at + 8, b.length, true);
    if (own) {
      v.setUint32(at + 12, this.pieces.length, true);
      this.pieces.push(a.slice().buffer);
    } else {
      v.setUint32(at + 12, INLINE, true);
    }
    v.setFloat64(at + 16, size, true);
    at += HEADER;
    if (!own) {
      this.buffer.set(a, at);
      at += a.length;
    }
    this.buffer.set(b, at);
    this.used = at + b.length;
    this.count++;
    if (this.section >= 0) {
      const m = this.marks;
      if (m.length > 0 && m[m.length - 2] === this.section) m[m.length - 1]++;
      else m.push(this.section, 1);
    }
    if (this.count >= EVENT_BATCH_EVENTS || this.used >= EVENT_BATCH_BYTES) this.flush();
  }

  /** @param {number} need */
  grow(need) {
    const size = Math.max(64 << 10, this.used + need, Math.min(EVENT_BATCH_BYTES, this.buffer.length * 2));
    const next = new Uint8Array(size);
    next.set(this.buffer.subarray(0, this.used));
    this.buffer = next;
    this.view = new DataView(next.buffer);
  }

  // Sends what has been packed, if anything.
  flush() {
    if (this.count === 0) return;
    const packed = /** @type {ArrayBuffer} */ (this.buffer.buffer);
    const pieces = this.pieces;
    this.post({type: Message.EVENTS, packed, length: this.used, pieces, marks: this.marks},
        [packed, ...pieces]);
    this.marks = [];
    this.buffer = new Uint8Array(0);
    this.view = new DataView(this.buffer.buffer);
    this.used = 0;
    this.count = 0;
    this.pieces = [];
  }
}

/**
 * The events of one batch, in order; `a` and `b` are views of its buffers.
 * @param {EventsMessage} message
 * @returns {EngineEvent[]}
 */
export function readEvents(message) {
  const {packed, length, pieces} = message;
  const bytes = new Uint8Array(packed, 0, length);
  const v = new DataView(packed, 0, length);
  /** @type {EngineEvent[]} */
  const events = [];
  let at = 0;
  while (at < length) {
    const kind = v.getUint32(at, true);
    const aLength = v.getUint32(at + 4, true);
    const bLength = v.getUint32(at + 8, true);
    const piece = v.getUint32(at + 12, true);
    const size = v.getFloat64(at + 16, true);
    at += HEADER;
    let a;
    if (piece === INLINE) {
      a = bytes.subarray(at, at + aLength);
      at += aLength;
    } else {
      a = new Uint8Array(pieces[piece]);
    }
    const b = bytes.subarray(at, at + bLength);
    at += bLength;
    events.push({kind, a, b, size});
  }
  return events;
}
