// The page's handling of content bytes, apart from any drawing: the content
// as the pieces it came in, its rows for the view, and the search over it.
// Nothing here knows the file format.
'use strict';

// The row index keeps every 64th row's place.
const CHECKPOINT = 64;

// A section's content as the pieces it came in, never joined.
class Bytes {
  constructor() {
    this.pieces = [];
    this.starts = [];
    this.length = 0;
  }
  push(piece) {
    if (piece.length === 0) return;
    this.starts.push(this.length);
    this.pieces.push(piece);
    this.length += piece.length;
  }
  pieceAt(offset) {
    let lo = 0;
    let hi = this.pieces.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.starts[mid] <= offset) lo = mid; else hi = mid - 1;
    }
    return lo;
  }
  byteAt(offset) {
    const i = this.pieceAt(offset);
    return this.pieces[i][offset - this.starts[i]];
  }
  // The offset of the first line feed in [from, limit), or -1.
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
}

// The rows of a content: a line, or a slice of `width` bytes of a longer
// one. Every 64th row's offset, line number and whether it continues a
// line are kept, so that memory stays small whatever the number of lines,
// and any row is found by walking at most 63 rows.
class RowIndex {
  constructor(bytes, width) {
    this.bytes = bytes;
    this.width = width;
    this.rows = 0;
    this.offsets = [];
    this.lines = [];
    this.continued = [];
    this.complete = false;
  }
  // The row at `p`: sets this.end (where its text ends), this.next (where
  // the next row starts) and this.newLine (whether that row starts a line).
  step(p) {
    const length = this.bytes.length;
    const reach = Math.min(p + this.width + 1, length);
    const lf = this.bytes.indexOfLineFeed(p, reach);
    if (lf !== -1) {
      this.end = lf;
      this.next = lf + 1;
      this.newLine = true;
    } else if (p + this.width >= length) {
      this.end = length;
      this.next = length;
      this.newLine = true;
    } else {
      this.end = p + this.width;
      this.next = this.end;
      this.newLine = false;
    }
  }
  // Indexes the whole content, yielding to the page every few
  // milliseconds; gives up when `alive()` turns false.
  async build(alive) {
    const length = this.bytes.length;
    let p = 0;
    let line = 1;
    let continued = false;
    let t0 = performance.now();
    while (p < length) {
      if (this.rows % CHECKPOINT === 0) {
        this.offsets.push(p);
        this.lines.push(line);
        this.continued.push(continued);
      }
      this.step(p);
      this.rows++;
      p = this.next;
      if (this.newLine) {
        line++;
        continued = false;
      } else {
        continued = true;
      }
      if ((this.rows & 1023) === 0 && performance.now() - t0 > 25) {
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (!alive()) return false;
        t0 = performance.now();
      }
    }
    this.complete = true;
    return true;
  }
  // The row that holds byte `offset`.
  rowOf(offset) {
    let lo = 0;
    let hi = this.offsets.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.offsets[mid] <= offset) lo = mid; else hi = mid - 1;
    }
    let row = lo * CHECKPOINT;
    let p = this.offsets[lo];
    for (; row < this.rows - 1; row++) {
      this.step(p);
      if (offset < this.next) break;
      p = this.next;
    }
    return row;
  }
  // Calls visit(start, end, line, continued) for rows first..first+count-1.
  forRows(first, count, visit) {
    const k = Math.floor(first / CHECKPOINT);
    if (k >= this.offsets.length) return;
    let p = this.offsets[k];
    let line = this.lines[k];
    let continued = this.continued[k];
    for (let row = k * CHECKPOINT; row < first + count && row < this.rows; row++) {
      this.step(p);
      if (row >= first) visit(p, this.end, line, continued, !this.newLine);
      p = this.next;
      if (this.newLine) {
        line++;
        continued = false;
      } else {
        continued = true;
      }
    }
  }
}

// ASCII case folding, and none: byte tables for the search.
const IDENTITY = new Uint8Array(256).map((_, i) => i);
const ASCII_FOLD = IDENTITY.map((i) => (i >= 65 && i <= 90 ? i + 32 : i));

// Finds the occurrences of `pattern` (bytes) in `bytes` (a Bytes), from the
// front and not overlapping; ASCII letters match in either case unless
// `exact`. It is Horspool's algorithm on folded bytes, and runs in steps so
// that the page can stay responsive: step(budget) scans about `budget` bytes
// and returns false once the content is done. Each hit goes to onHit(offset).
class ByteSearch {
  constructor(bytes, pattern, exact, onHit) {
    this.bytes = bytes;
    this.fold = exact ? IDENTITY : ASCII_FOLD;
    this.pattern = pattern.map((b) => this.fold[b]);
    this.onHit = onHit;
    const m = pattern.length;
    this.shift = new Int32Array(256).fill(m);
    for (let i = 0; i < m - 1; i++) this.shift[this.pattern[i]] = m - 1 - i;
    this.piece = 0;
    this.next = 0;  // the first offset where a hit may start
  }

  step(budget) {
    const {bytes, fold, pattern, shift} = this;
    const m = pattern.length;
    const last = pattern[m - 1];
    if (m === 0 || this.piece >= bytes.pieces.length) return false;
    const hay = bytes.pieces[this.piece];
    const base = bytes.starts[this.piece];
    // Starts whose match lies wholly in this piece.
    let i = Math.max(0, this.next - base);
    const stop = Math.min(hay.length - m, i + budget);
    while (i <= stop) {
      const c = fold[hay[i + m - 1]];
      if (c === last) {
        let j = m - 2;
        while (j >= 0 && fold[hay[i + j]] === pattern[j]) j--;
        if (j < 0) {
          this.onHit(base + i);
          i += m;
          continue;
        }
      }
      i += shift[c];
    }
    this.next = base + i;
    if (i <= hay.length - m) return true;  // the budget ran out in this piece
    // Starts whose match would cross into the next pieces, byte by byte.
    const end = base + hay.length;
    for (let g = this.next; g < end && g + m <= bytes.length; g++) {
      let j = 0;
      while (j < m && fold[bytes.byteAt(g + j)] === pattern[j]) j++;
      if (j === m) {
        this.onHit(g);
        g += m - 1;
      }
      this.next = g + 1;
    }
    this.next = Math.max(this.next, end);
    this.piece++;
    return this.piece < bytes.pieces.length;
  }
}

// The share of the first 64 KiB that is not text: content with a zero byte
// there, or with more than a tenth of its characters invalid UTF-8, is shown
// as a hex dump.
function looksBinary(bytes) {
  const head = bytes.slice(0, Math.min(bytes.length, 65536));
  if (head.indexOf(0) !== -1) return true;
  const decoded = new TextDecoder('utf-8').decode(head);
  let invalid = 0;
  for (let k = decoded.indexOf('\uFFFD'); k !== -1; k = decoded.indexOf('\uFFFD', k + 1)) {
    invalid++;
  }
  return invalid > decoded.length / 10;
}
