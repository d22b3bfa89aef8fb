// The page's handling of content bytes, apart from any drawing: the content
// as the pieces it came in, its rows for the view, and the search over it.
// Nothing here knows the file format.
'use strict';

// The row index keeps every 64th row's place.
const CHECKPOINT = 64;

// The index of the last element of ascending `sorted` that is at most
// `value` (0 when there is none).
function lastAtMost(sorted, value) {
  let lo = 0;
  let hi = sorted.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (sorted[mid] <= value) lo = mid; else hi = mid - 1;
  }
  return Math.max(0, lo);
}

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
    return lastAtMost(this.starts, offset);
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
    this.lastLine = 0;  // the number of the last line, once built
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
    const at = {p: 0, line: 1, continued: false};
    let t0 = performance.now();
    while (at.p < length) {
      this.lastLine = at.line;
      if (this.rows % CHECKPOINT === 0) {
        this.offsets.push(at.p);
        this.lines.push(at.line);
        this.continued.push(at.continued);
      }
      this.step(at.p);
      this.rows++;
      this.advance(at);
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
    const lo = lastAtMost(this.offsets, offset);
    let row = lo * CHECKPOINT;
    let p = this.offsets[lo];
    for (; row < this.rows - 1; row++) {
      this.step(p);
      if (offset < this.next) break;
      p = this.next;
    }
    return row;
  }
  // Moves `at` ({p, line, continued}) past the row that step(at.p) found.
  advance(at) {
    at.p = this.next;
    if (this.newLine) at.line++;
    at.continued = !this.newLine;
  }
  // Calls visit(start, end, line, continued, cut) for rows first..first+count-1;
  // `cut` when the row ends inside its line.
  forRows(first, count, visit) {
    const k = Math.floor(first / CHECKPOINT);
    if (k >= this.offsets.length) return;
    const at = {p: this.offsets[k], line: this.lines[k], continued: this.continued[k]};
    for (let row = k * CHECKPOINT; row < first + count && row < this.rows; row++) {
      this.step(at.p);
      if (row >= first) visit(at.p, this.end, at.line, at.continued, !this.newLine);
      this.advance(at);
    }
  }
}

// ASCII case folding, and none: byte tables for the search.
const IDENTITY = new Uint8Array(256).map((_, i) => i);
const ASCII_FOLD = IDENTITY.map((i) => (i >= 65 && i <= 90 ? i + 32 : i));

// Finds the occurrences of `pattern` (bytes) in `bytes` (a Bytes), from the
// front and not overlapping; ASCII letters match in either case unless
// `exact`. The pattern byte that is rarest near the content's start is the
// anchor: the browser's own indexOf finds each place it occurs (in both
// cases of a letter), at memchr speed, and only there is the whole pattern
// compared. It runs in steps so that the page stays responsive:
// step(budget) looks at about `budget` bytes of starts and returns false
// once the content is done. Each hit goes to onHit(offset).
class ByteSearch {
  constructor(bytes, pattern, exact, onHit) {
    this.bytes = bytes;
    this.fold = exact ? IDENTITY : ASCII_FOLD;
    this.pattern = pattern.map((b) => this.fold[b]);
    this.onHit = onHit;
    this.anchor = this.rarest();
    const a = this.pattern[this.anchor];
    this.targets = exact || a < 97 || a > 122 ? [a] : [a, a - 32];
    this.piece = 0;
    this.next = 0;  // the first offset where a hit may start
  }

  // The place in the pattern of its rarest byte: by its count in the first
  // 64 KiB, then, among bytes as rare there, by how common letters are in
  // text, and a byte other than a letter before a letter, which takes two
  // scans when case is folded.
  rarest() {
    const m = this.pattern.length;
    const sample = this.bytes.slice(0, Math.min(this.bytes.length, 65536));
    const count = new Uint32Array(256);
    for (let i = 0; i < sample.length; i++) count[this.fold[sample[i]]]++;
    const common = 'etaoinshrdlcumwfgypbvkjxqz';
    const score = (b) => {
      const letter = common.indexOf(String.fromCharCode(this.fold[b]));
      const scans = letter >= 0 && this.fold !== IDENTITY ? 1 : 0;
      return count[b] * 64 + scans * 32 + (letter >= 0 ? 26 - letter : 0);
    };
    let best = m - 1;
    for (let j = m - 2; j >= 0; j--) {
      if (score(this.pattern[j]) < score(this.pattern[best])) best = j;
    }
    return Math.max(0, best);
  }

  step(budget) {
    const {bytes, fold, pattern, anchor} = this;
    const m = pattern.length;
    if (m === 0 || this.piece >= bytes.pieces.length) return false;
    const hay = bytes.pieces[this.piece];
    const base = bytes.starts[this.piece];
    const length = hay.length;
    const last = length - m;  // the last start whose match lies in the piece
    let from = Math.max(0, this.next - base);
    if (from <= last) {
      // This step's starts, [from, stop], have their anchors in [.., end).
      const stop = Math.min(last, from + budget);
      const end = stop + anchor + 1;
      const view = hay.subarray(0, end);
      const [t0, t1 = t0] = this.targets;
      // Per target, its next place at or after where it was looked for,
      // or -1 for none before `end`.
      const cursors = [-2, t1 === t0 ? -1 : -2];
      const nextAnchor = (q) => {
        // Anchors are often close together: a short loop finds those, and
        // the browser's indexOf the far ones, each target's remembered.
        const near = Math.min(end, q + 64);
        for (let i = q; i < near; i++) {
          const b = hay[i];
          if (b === t0 || b === t1) return i;
        }
        if (near === end) return -1;
        let p = -1;
        for (let t = 0; t < 2; t++) {
          let c = cursors[t];
          if (c !== -1 && c < near) {
            c = view.indexOf(t === 0 ? t0 : t1, near);
            cursors[t] = c;
          }
          if (c !== -1 && (p === -1 || c < p)) p = c;
        }
        return p;
      };
      for (;;) {
        const p = nextAnchor(from + anchor);
        if (p === -1) {
          from = stop + 1;
          break;
        }
        const start = p - anchor;
        let j = 0;
        while (j < m && fold[hay[start + j]] === pattern[j]) j++;
        if (j === m) {
          this.onHit(base + start);
          from = start + m;
        } else {
          from = start + 1;
        }
        if (from > stop) break;
      }
      if (from <= last) {
        this.next = base + from;
        return true;  // more of this piece in the next step
      }
    }
    // Starts whose match would cross into the next pieces, byte by byte.
    this.next = base + Math.max(from, last + 1);
    const pieceEnd = base + length;
    for (let g = this.next; g < pieceEnd && g + m <= bytes.length; g++) {
      let j = 0;
      while (j < m && fold[bytes.byteAt(g + j)] === pattern[j]) j++;
      if (j === m) {
        this.onHit(g);
        g += m - 1;
      }
      this.next = g + 1;
    }
    this.next = Math.max(this.next, pieceEnd);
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
