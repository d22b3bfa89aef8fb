// @ts-check
// A section's content as the pieces it came in, never joined.
import {lastAtMost} from './sorted.js';

export class Bytes {
  constructor() {
    /** @type {Uint8Array[]} */
    this.pieces = [];
    /** @type {number[]} */
    this.starts = [];
    this.length = 0;
  }

  /** @param {Uint8Array} piece */
  push(piece) {
    if (piece.length === 0) return;
    this.starts.push(this.length);
    this.pieces.push(piece);
    this.length += piece.length;
  }

  /** @param {number} offset */
  pieceAt(offset) {
    return lastAtMost(this.starts, offset);
  }

  /** @param {number} offset */
  byteAt(offset) {
    const i = this.pieceAt(offset);
    return this.pieces[i][offset - this.starts[i]];
  }

  /**
   * The offset of the first line feed in [from, limit), or -1.
   * @param {number} from
   * @param {number} limit
   */
  indexOfLineFeed(from, limit) {
    let i = this.pieceAt(from);
    while (from < limit && i < this.pieces.length) {
      const piece = this.pieces[i];
      const start = this.starts[i];
      const end = Math.min(piece.length, limit - start);
      const found = piece.subarray(from - start, end).indexOf(10);
      if (found !== -1) return from + found;
      from = start + piece.length;
      i++;
    }
    return -1;
  }

  /**
   * Bytes [a, b): a view where they lie in one piece, a copy otherwise.
   * @param {number} a
   * @param {number} b
   */
  slice(a, b) {
    if (a >= b) return new Uint8Array(0);
    const i = this.pieceAt(a);
    const start = this.starts[i];
    if (b - start <= this.pieces[i].length) {
      return this.pieces[i].subarray(a - start, b - start);
    }
    const out = new Uint8Array(b - a);
    for (let j = i, at = a; at < b; j++) {
      const piece = this.pieces[j];
      const from = at - this.starts[j];
      const part = piece.subarray(from, Math.min(piece.length, from + b - at));
      out.set(part, at - a);
      at += part.length;
    }
    return out;
  }

  /**
   * Where the UTF-8 sequence that holds byte `p` starts (at most three bytes
   * back), so that a cut there divides no character.
   * @param {number} p
   */
  charStart(p) {
    for (let k = 0; k < 3 && p > 0 && p < this.length && (this.byteAt(p) & 0xC0) === 0x80; k++) {
      p--;
    }
    return p;
  }
}
