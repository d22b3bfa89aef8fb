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

/**
 * Whether `a` and `b` hold the same bytes; four at a time where both lie
 * on a four-byte boundary, since contents of many MiB are compared.
 * @param {Uint8Array} a
 * @param {Uint8Array} b
 */
export function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  let k = 0;
  if (a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0) {
    const words = a.length >>> 2;
    const x = new Uint32Array(a.buffer, a.byteOffset, words);
    const y = new Uint32Array(b.buffer, b.byteOffset, words);
    for (; k < words; k++) if (x[k] !== y[k]) return false;
    k = words * 4;
  }
  for (; k < a.length; k++) if (a[k] !== b[k]) return false;
  return true;
}
