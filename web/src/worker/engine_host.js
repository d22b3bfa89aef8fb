// @ts-check
// Drives one engine module (engine.cpp compiled to wasm) in one of its ways:
// opens a run, hands it the file's pieces or the sections' texts, and packs
// what it reports into batches for `post`. It knows neither the DOM nor the
// worker's globals, so the tests run it in node with the real engine.
import {browserInflates, hasInflater, INFLATE_AT, inflateStream} from './browser_inflate.js';
import {KeptContent} from './kept_content.js';
import {ENGINE_MODE, EventKind, EventWriter, Message, Mode} from '../shared/protocol.js';

/**
 * Gives back the memory of a text the engine has taken in, where the
 * browser can (ArrayBuffer.prototype.transfer): a worker collects its
 * garbage only now and then, and the texts of tens of MiB that each engine
 * of a pool was handed waited for it, beside the content they became.
 * @param {ArrayBuffer} buffer
 */
function letGo(buffer) {
  const b = /** @type {{transfer?: (length: number) => ArrayBuffer, detached?: boolean}} */ (/** @type {unknown} */ (buffer));
  if (typeof b.transfer === 'function' && !b.detached) b.transfer(0);
}

/**
 * The parts of the emscripten module that are used here: the run's own
 * calls, typed each, and the rest of the engine's exports, which answer
 * questions (shared/operations.js).
 * @typedef {{
 *   HEAPU8: Uint8Array,
 *   _malloc(n: number): number,
 *   _free(p: number): void,
 *   _rifcat_open(name: number, length: number, keepAtMost: number, mode: number,
 *                pieceBytes: number): number,
 *   _rifcat_decode_piece(file: number, n: number, id: number): number,
 *   _rifcat_decode_drop(file: number): void,
 *   _rifcat_input(file: number, n: number, whole: number): number,
 *   _rifcat_feed(file: number, n: number): number,
 *   _rifcat_finish(file: number): number,
 *   _rifcat_decode(file: number, n: number, id: number): number,
 *   _rifcat_inflated_begin(file: number, n: number): number,
 *   _rifcat_inflated_room(file: number, n: number): number,
 *   _rifcat_inflated_grew(file: number, n: number): void,
 *   _rifcat_inflated_end(file: number, id: number, given: number): number,
 *   _rifcat_kept(file: number, id: number): number,
 *   _rifcat_kept_size(file: number, id: number): number,
 *   _rifcat_drop(file: number, id: number): void,
 *   _rifcat_compare(file: number, id: number, other: number, n: number,
 *                   withRuns: number): number,
 *   _rifcat_close(file: number): void,
 *   [answering: `_rifcat_${string}`]: (...args: number[]) => any,
 *   rifcatEvent?: (kind: number, a: number, aLength: number, b: number,
 *                  bLength: number, size: number) => void,
 * }} EngineModule
 * @typedef {(message: any, transfer?: Transferable[]) => void} Post
 * @typedef {{type: typeof Message.OPEN, mode: string, name: string, keepAtMost: number, only: number,
 *            inflater?: boolean, pieceBytes?: number}
 *   | {type: typeof Message.DECODE_PIECE, id: number, buffer: ArrayBuffer}
 *   | {type: typeof Message.DECODE_DROP, id: number}
 *   | {type: typeof Message.PIECE, buffer: ArrayBuffer}
 *   | {type: typeof Message.FINISH}
 *   | {type: typeof Message.DECODE, ids: number[], buffers: ArrayBuffer[]}
 *   | ({type: typeof Message.REQUEST, req: number} & import('../shared/protocol.js').Request)
 * } HostMessage
 */

export class EngineHost {
  /**
   * @param {EngineModule} engine
   * @param {Post} post
   * @param {import('./search_kernel.js').Kernel | null} [kernel] the SIMD search, where
   *   there is one
   */
  constructor(engine, post, kernel = null) {
    this.engine = engine;
    this.post = post;
    this.writer = new EventWriter(post);
    this.fileHandle = 0;  // the engine's handle for the file open
    this.only = 0;      // the one section wanted, or 0 for all
    this.position = 0;  // sections ended so far
    this.kept = new KeptContent(engine, () => this.fileHandle, kernel);
    this.keepAtMost = -1;
    // Whether large sections may go to the browser's inflater (OPEN says).
    this.inflater = false;
    // The section whose text comes in pieces, or -1.
    this.streaming = -1;
    engine.rifcatEvent = (kind, a, aLength, b, bLength, size) =>
      this.event(kind, a >>> 0, aLength >>> 0, b >>> 0, bLength >>> 0, size);
  }

  /**
   * @param {number} kind
   * @param {number} a
   * @param {number} aLength
   * @param {number} b
   * @param {number} bLength
   * @param {number} size
   */
  event(kind, a, aLength, b, bLength, size) {
    const ends = kind === EventKind.END || kind === EventKind.FAILED;
    const wanted = this.only === 0 || this.position + 1 === this.only;
    if (ends) this.position++;
    if (!wanted) return;
    const heap = this.engine.HEAPU8;
    this.writer.add(kind, heap.subarray(a, a + aLength), heap.subarray(b, b + bLength), size);
  }

  /**
   * Handles one message; a fault in it is thrown to the caller. A promise
   * back means that the message is handled once it settles.
   * @param {HostMessage} message
   * @returns {Promise<void> | undefined}
   */
  handle(message) {
    switch (message.type) {
      case Message.OPEN:
        this.open(message.name, message.keepAtMost, message.only, message.mode, message.pieceBytes ?? 0);
        this.inflater = (message.inflater ?? false) && hasInflater;
        break;
      case Message.PIECE:
        this.feed(new Uint8Array(message.buffer));
        break;
      case Message.FINISH:
        this.finish();
        break;
      case Message.DECODE:
        return this.decode(message.ids, message.buffers);
      case Message.DECODE_PIECE:
        this.decodePiece(message.id, message.buffer);
        break;
      case Message.DECODE_DROP:
        if (this.fileHandle !== 0) this.engine._rifcat_decode_drop(this.fileHandle);
        this.streaming = -1;
        break;
      case Message.REQUEST: {
        const {result, transfer} = this.kept.handle(message);
        this.post({type: Message.REPLY, req: message.req, result}, transfer);
        break;
      }
      default:
        throw new Error('The engine was sent a message it does not know: ' +
            String(/** @type {{type: unknown}} */ (message).type));
    }
    return undefined;
  }

  /**
   * @param {string} name
   * @param {number} keepAtMost
   * @param {number} only
   * @param {string} mode
   * @param {number} pieceBytes
   */
  open(name, keepAtMost, only, mode = Mode.INLINE, pieceBytes = 0) {
    const e = this.engine;
    if (this.fileHandle !== 0) e._rifcat_close(this.fileHandle);
    this.fileHandle = 0;
    const bytes = new TextEncoder().encode(name);
    const p = e._malloc(Math.max(1, bytes.length));
    if (p === 0) {
      this.post({type: Message.ERROR, message: 'out of memory'});
      return;
    }
    e.HEAPU8.set(bytes, p);
    this.fileHandle = e._rifcat_open(p, bytes.length, keepAtMost, /** @type {Record<string, number>} */ (ENGINE_MODE)[mode] ?? -1, pieceBytes);
    this.streaming = -1;
    this.keepAtMost = keepAtMost;
    e._free(p);
    this.only = only;
    this.position = 0;
    if (this.fileHandle === 0) this.post({type: Message.ERROR, message: 'out of memory'});
  }

  /**
   * Copies `bytes` into the engine's input buffer; false (and an error
   * posted) when there is no room.
   * @param {Uint8Array} bytes
   * @param {boolean} [whole] a whole section's text, which the engine then
   *   decodes (_rifcat_decode), and for which it makes the content's room
   */
  input(bytes, whole = false) {
    const e = this.engine;
    const p = this.fileHandle === 0 ? 0 : e._rifcat_input(this.fileHandle, bytes.length, whole ? 1 : 0);
    if (p === 0) {
      this.post({type: Message.ERROR, message: 'out of memory'});
      return false;
    }
    e.HEAPU8.set(bytes, p);
    return true;
  }

  /** @param {Uint8Array} bytes */
  feed(bytes) {
    // A run that could not be opened has said so already.
    if (this.fileHandle === 0 || !this.input(bytes)) return;
    this.engine._rifcat_feed(this.fileHandle, bytes.length);
    this.writer.flush();
    this.post({type: Message.FED, bytes: bytes.length});
  }

  finish() {
    const e = this.engine;
    if (this.fileHandle === 0) return;
    e._rifcat_finish(this.fileHandle);
    this.writer.flush();
    e._rifcat_close(this.fileHandle);
    this.fileHandle = 0;
    this.post({type: Message.DONE});
  }

  /**
   * Decodes the texts in `buffers`, sections `ids`, and keeps their content;
   * their events go out together, marked with whose they are.
   * @param {number[]} ids
   * @param {ArrayBuffer[]} buffers
   */
  decode(ids, buffers) {
    if (this.fileHandle === 0) return undefined;
    // The rest of a section that came in pieces: the engine has those, so
    // it is not one for the browser's inflater.
    if (ids.includes(this.streaming)) {
      this.streaming = -1;
    } else if (this.inflater && buffers.some((b) => b.byteLength >= INFLATE_AT)) {
      return this.decodeLarge(ids, buffers);
    }
    for (let k = 0; k < ids.length; k++) {
      const text = new Uint8Array(buffers[k]);
      this.writer.setSection(ids[k]);
      if (!this.input(text, true)) break;
      this.engine._rifcat_decode(this.fileHandle, text.length, ids[k]);
      letGo(buffers[k]);
    }
    this.decoded(ids, []);
    return undefined;
  }

  /**
   * A piece of the text of section `id`, decoded and inflated as it comes;
   * the page is told when it has been, for its count of what is undecoded.
   * @param {number} id
   * @param {ArrayBuffer} buffer
   */
  decodePiece(id, buffer) {
    if (this.fileHandle === 0) return;
    const text = new Uint8Array(buffer);
    const bytes = text.length;
    this.writer.setSection(id);
    this.streaming = id;
    if (this.input(text)) this.engine._rifcat_decode_piece(this.fileHandle, bytes, id);
    letGo(buffer);
    // An engine stopped by it says so in the section's events.
    this.writer.flush();
    this.writer.setSection(-1);
    this.post({type: Message.PIECE_DECODED, id, bytes});
  }

  /**
   * decode(), the large texts inflated by the browser where it can; the
   * messages after wait until it is done.
   * @param {number[]} ids
   * @param {ArrayBuffer[]} buffers
   */
  async decodeLarge(ids, buffers) {
    /** @type {number[]} */
    const inflated = [];
    for (let k = 0; k < ids.length; k++) {
      const text = new Uint8Array(buffers[k]);
      this.writer.setSection(ids[k]);
      if (text.length >= INFLATE_AT && await browserInflates()) {
        if (!this.input(text)) break;
        if (await this.inflateInBrowser(text.length, ids[k])) {
          inflated.push(ids[k]);
          letGo(buffers[k]);
          continue;
        }
      }
      // Decoded the usual way, the text gives the exact message of
      // whatever the browser could not inflate; the engine's look at it
      // decoded it where it lay, so it is put there again.
      if (!this.input(text, true)) break;
      this.engine._rifcat_decode(this.fileHandle, text.length, ids[k]);
      letGo(buffers[k]);
    }
    this.decoded(ids, inflated);
  }

  /**
   * The section text of `n` bytes in the input, section `id`, inflated by
   * the browser and checked by the engine; false when it was not, which
   * leaves the engine as it was and the input decoded.
   * @param {number} n
   * @param {number} id
   */
  async inflateInBrowser(n, id) {
    const e = this.engine;
    const at = e._rifcat_inflated_begin(this.fileHandle, n) >>> 0;
    if (at === 0) return false;
    const [p, size] = new Uint32Array(e.HEAPU8.buffer, at, 2);
    // A section's bytes are padded with up to two zero bytes, which an
    // inflater that refuses what follows a stream must not be given. (A
    // stream whose own last bytes are zeros is then cut short: the browser
    // refuses it, and the engine inflates it.)
    let given = size;
    while (given > size - 2 && given > 0 && e.HEAPU8[p + given - 1] === 0) given--;
    // A copy: the memory may grow while the content comes in.
    const stream = e.HEAPU8.slice(p, p + given);
    let total = 0;
    let kept = true;
    try {
      await inflateStream(stream, (piece) => {
        total += piece.length;
        // Content past the page's limit is only checked: the engine does it.
        if (this.keepAtMost >= 0 && total > this.keepAtMost) return false;
        const room = e._rifcat_inflated_room(this.fileHandle, piece.length) >>> 0;
        if (room === 0) return false;
        e.HEAPU8.set(piece, room);
        e._rifcat_inflated_grew(this.fileHandle, piece.length);
        return true;
      });
    } catch {
      kept = false;
    }
    letGo(stream.buffer);
    return e._rifcat_inflated_end(this.fileHandle, kept ? id : -1, given) === 1;
  }

  /**
   * The sections `ids` are decoded: their events go out, then the word.
   * @param {number[]} ids
   * @param {number[]} inflated those the browser inflated
   */
  decoded(ids, inflated) {
    this.writer.flush();
    this.writer.setSection(-1);
    this.post({type: Message.DECODED, ids, inflated});
  }
}
