// @ts-check
// A section's content where it lies, one view of an engine's memory, with
// what the row index needs of it.

export class Bytes {
  /** @param {Uint8Array} view */
  constructor(view) {
    this.view = view;
    this.length = view.length;
  }

  /** @param {number} offset */
  byteAt(offset) {
    return this.view[offset];
  }

  /**
   * The offset of the first line feed in [from, limit), or -1.
   * @param {number} from
   * @param {number} limit
   */
  indexOfLineFeed(from, limit) {
    if (from >= limit) return -1;
    const found = this.view.subarray(from, limit).indexOf(10);
    return found === -1 ? -1 : from + found;
  }

  /**
   * Bytes [a, b), a view.
   * @param {number} a
   * @param {number} b
   */
  slice(a, b) {
    return a >= b ? new Uint8Array(0) : this.view.subarray(a, b);
  }

  /**
   * Where the UTF-8 sequence that holds byte `p` starts (at most three bytes
   * back), so that a cut there divides no character.
   * @param {number} p
   */
  charStart(p) {
    for (let k = 0; k < 3 && p > 0 && p < this.length && (this.view[p] & 0xC0) === 0x80; k++) {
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
