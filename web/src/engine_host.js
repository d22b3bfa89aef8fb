// @ts-check
// Drives one engine module (engine.cpp compiled to wasm) in one of its ways:
// opens a run, hands it the file's pieces or the sections' texts, and packs
// what it reports into batches for `post`. It knows neither the DOM nor the
// worker's globals, so the tests run it in node with the real engine.
import {EventKind, EventWriter, Message, Mode} from './protocol.js';

/**
 * The parts of the emscripten module that are used here.
 * @typedef {{
 *   HEAPU8: Uint8Array,
 *   _malloc(n: number): number,
 *   _free(p: number): void,
 *   _rifcat_open(name: number, length: number, keepAtMost: number,
 *                frameOnly: number, decodeOnly: number): number,
 *   _rifcat_input(run: number, n: number): number,
 *   _rifcat_feed(run: number, n: number): number,
 *   _rifcat_finish(run: number): number,
 *   _rifcat_decode(run: number, n: number): number,
 *   _rifcat_close(run: number): void,
 *   rifcatEvent?: (kind: number, a: number, aLength: number, b: number,
 *                  bLength: number, size: number) => void,
 * }} EngineModule
 * @typedef {(message: any, transfer?: Transferable[]) => void} Post
 * @typedef {{type: string, mode?: string, name?: string, keepAtMost?: number,
 *            only?: number, buffer?: ArrayBuffer, id?: number}} HostMessage
 */

export class EngineHost {
  /**
   * @param {EngineModule} engine
   * @param {Post} post
   */
  constructor(engine, post) {
    this.engine = engine;
    this.post = post;
    this.id = 0;  // the section being decoded, in the decoding way
    this.writer = new EventWriter((message, transfer) => post({...message, id: this.id}, transfer));
    this.run = 0;       // the engine's handle for the current file
    this.only = 0;      // the one section wanted, or 0 for all
    this.position = 0;  // sections ended so far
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

  /** @param {HostMessage} message */
  handle(message) {
    if (message.type === Message.OPEN) {
      this.open(message.name || '', message.keepAtMost ?? -1, message.only || 0,
          message.mode || Mode.INLINE);
    } else if (message.type === Message.PIECE && message.buffer) {
      this.feed(new Uint8Array(message.buffer));
    } else if (message.type === Message.FINISH) {
      this.finish();
    } else if (message.type === Message.DECODE && message.buffer) {
      this.decode(message.id || 0, new Uint8Array(message.buffer));
    }
  }

  /**
   * @param {string} name
   * @param {number} keepAtMost
   * @param {number} only
   * @param {string} mode
   */
  open(name, keepAtMost, only, mode = Mode.INLINE) {
    const e = this.engine;
    if (this.run !== 0) e._rifcat_close(this.run);
    this.run = 0;
    const bytes = new TextEncoder().encode(name);
    const p = e._malloc(Math.max(1, bytes.length));
    if (p === 0) {
      this.post({type: Message.ERROR, message: 'out of memory'});
      return;
    }
    e.HEAPU8.set(bytes, p);
    this.run = e._rifcat_open(p, bytes.length, keepAtMost,
        mode === Mode.FRAME ? 1 : 0, mode === Mode.DECODE ? 1 : 0);
    e._free(p);
    this.only = only;
    this.position = 0;
    if (this.run === 0) this.post({type: Message.ERROR, message: 'out of memory'});
  }

  /**
   * Copies `bytes` into the engine's input buffer; false (and an error
   * posted) when there is no room.
   * @param {Uint8Array} bytes
   */
  input(bytes) {
    const e = this.engine;
    const p = this.run === 0 ? 0 : e._rifcat_input(this.run, bytes.length);
    if (p === 0) {
      this.post({type: Message.ERROR, message: 'out of memory'});
      return false;
    }
    e.HEAPU8.set(bytes, p);
    return true;
  }

  /** @param {Uint8Array} bytes */
  feed(bytes) {
    if (!this.input(bytes)) return;
    this.engine._rifcat_feed(this.run, bytes.length);
    this.writer.flush();
    this.post({type: Message.FED, bytes: bytes.length});
  }

  finish() {
    const e = this.engine;
    e._rifcat_finish(this.run);
    this.writer.flush();
    e._rifcat_close(this.run);
    this.run = 0;
    this.post({type: Message.DONE});
  }

  /**
   * @param {number} id
   * @param {Uint8Array} text
   */
  decode(id, text) {
    this.id = id;
    if (this.input(text)) {
      this.engine._rifcat_decode(this.run, text.length);
      this.writer.flush();
      this.post({type: Message.DECODED, id});
    }
    this.id = 0;
  }
}
