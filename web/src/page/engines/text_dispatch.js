// @ts-check
// The section texts of a run in parallel, sent to the decoding engines: in
// batches to the least busy engine, at most a few batches each at a time,
// and a large section's text in pieces to one engine while it is still
// being framed. It counts the bytes of text not yet decoded, so that the
// framing can be held back while too many wait.
import {Message} from '../../shared/protocol.js';

// Texts go to a decoding engine in batches of up to this many, or of this
// many bytes, so that a file of many small sections is not a message each;
// an engine is given at most two batches at a time. The framing waits while
// this many bytes of texts per engine are undecoded.
export const TEXT_BATCH_TEXTS = 512;
export const TEXT_BATCH_BYTES = 1 << 20;
export const QUEUE_PER_ENGINE = 2;
export const WAITING_BYTES_PER_ENGINE = 32 << 20;

/**
 * @typedef {{worker: {postMessage(message: any, transfer?: Transferable[]): void}, queued: number}} Decoder
 *   a decoding engine, and how many batches it has not yet decoded
 */

export class TextDispatch {
  /**
   * @param {Decoder[]} decoders made as the run starts
   * @param {number} poolSize how many there will be
   */
  constructor(decoders, poolSize) {
    this.decoders = decoders;
    this.poolSize = poolSize;
    // Texts not yet given to a decoder, from `head` on: taken from the
    // front by moving `head`, since shifting a long array costs its length
    // in some browsers.
    /** @type {{id: number, buffer: ArrayBuffer}[]} */
    this.waiting = [];
    this.head = 0;
    this.undecoded = 0;  // bytes of texts sent or waiting, not yet decoded
    /** @type {Decoder | null} the decoder of the section whose text comes in pieces */
    this.streaming = null;
    /** @type {(() => void)[]} */
    this.resumes = [];
  }

  // Whether the framing should wait.
  blocked() {
    return this.undecoded >= WAITING_BYTES_PER_ENGINE * this.poolSize;
  }

  /** @param {() => void} resume runs once the framing need not wait */
  whenFree(resume) {
    this.resumes.push(resume);
  }

  // The decoder with the fewest batches.
  leastBusy() {
    let best = this.decoders[0];
    for (const d of this.decoders) if (d.queued < best.queued) best = d;
    return best;
  }

  /**
   * The whole text of section `id`, to be sent.
   * @param {number} id
   * @param {ArrayBuffer} buffer
   */
  push(id, buffer) {
    this.undecoded += buffer.byteLength;
    this.waiting.push({id, buffer});
  }

  /**
   * A piece of the text of section `id`, to its decoder at once: the least
   * busy at its first piece. Returns that decoder's index.
   * @param {number} id
   * @param {ArrayBuffer} buffer
   */
  piece(id, buffer) {
    if (!this.streaming) this.streaming = this.leastBusy();
    this.undecoded += buffer.byteLength;
    this.streaming.worker.postMessage({type: Message.DECODE_PIECE, id, buffer}, [buffer]);
    return this.decoders.indexOf(this.streaming);
  }

  // Whether a section's text is coming in pieces.
  inPieces() {
    return this.streaming !== null;
  }

  /**
   * The rest of the text of section `id`, after its pieces, to their
   * decoder at once.
   * @param {number} id
   * @param {ArrayBuffer} buffer
   */
  rest(id, buffer) {
    const d = /** @type {Decoder} */ (this.streaming);
    this.streaming = null;
    this.undecoded += buffer.byteLength;
    d.queued++;
    d.worker.postMessage({type: Message.DECODE, ids: [id], buffers: [buffer]}, [buffer]);
  }

  /**
   * The pieces of section `id` were no section after all.
   * @param {number} id
   */
  drop(id) {
    this.streaming?.worker.postMessage({type: Message.DECODE_DROP, id});
    this.streaming = null;
  }

  /**
   * `bytes` of text have been decoded (a piece, or a batch's texts), by
   * `decoder` when it was a batch.
   * @param {number} bytes
   * @param {Decoder} [decoder]
   */
  decodedBytes(bytes, decoder) {
    this.undecoded -= bytes;
    if (decoder) decoder.queued--;
  }

  /**
   * Sends what waits, in batches, to the decoders that have room; `sent`
   * learns which decoder has each section. Then resumes the framing if it
   * need not wait.
   * @param {(id: number, engine: number) => void} sent
   */
  dispatch(sent) {
    while (this.head < this.waiting.length) {
      const best = this.leastBusy();
      if (best.queued >= QUEUE_PER_ENGINE) break;
      const engine = this.decoders.indexOf(best);
      /** @type {number[]} */
      const ids = [];
      /** @type {ArrayBuffer[]} */
      const buffers = [];
      let bytes = 0;
      while (this.head < this.waiting.length && ids.length < TEXT_BATCH_TEXTS &&
             (ids.length === 0 || bytes + this.waiting[this.head].buffer.byteLength <= TEXT_BATCH_BYTES)) {
        const text = this.waiting[this.head++];
        sent(text.id, engine);
        ids.push(text.id);
        buffers.push(text.buffer);
        bytes += text.buffer.byteLength;
      }
      best.queued++;
      best.worker.postMessage({type: Message.DECODE, ids, buffers}, buffers);
    }
    if (this.head > 4096 && this.head * 2 > this.waiting.length) {
      this.waiting = this.waiting.slice(this.head);
      this.head = 0;
    }
    if (!this.blocked() && this.resumes.length > 0) {
      for (const resume of this.resumes.splice(0)) resume();
    }
  }
}
