// @ts-check
// The search of one content for a pattern of bytes.

// ASCII case folding, and none: byte tables for the search.
export const IDENTITY = new Uint8Array(256).map((_, i) => i);
export const ASCII_FOLD = IDENTITY.map((i) => (i >= 65 && i <= 90 ? i + 32 : i));

// Finds the occurrences of `pattern` (bytes) in `hay`, from the
// front and not overlapping; ASCII letters match in either case unless
// `exact`. The pattern byte that is rarest near the content's start is the
// anchor: the browser's own indexOf finds each place it occurs (in both
// cases of a letter), at memchr speed, and only there is the whole pattern
// compared. It runs in steps so that the page stays responsive:
// step(budget) looks at about `budget` bytes of starts and returns false
// once the content is done. Each hit goes to onHit(offset).
export class ByteSearch {
  /**
   * @param {Uint8Array} hay
   * @param {Uint8Array} pattern
   * @param {boolean} exact
   * @param {(offset: number) => void} onHit
   */
  constructor(hay, pattern, exact, onHit) {
    this.hay = hay;
    this.fold = exact ? IDENTITY : ASCII_FOLD;
    this.pattern = pattern.map((b) => this.fold[b]);
    this.onHit = onHit;
    this.anchor = this.rarest();
    const a = this.pattern[this.anchor];
    this.targets = exact || a < 97 || a > 122 ? [a] : [a, a - 32];
    this.next = 0;  // the first offset where a hit may start
  }

  // The place in the pattern of its rarest byte: by its count in the first
  // 64 KiB, then, among bytes as rare there, by how common letters are in
  // text, and a byte other than a letter before a letter, which takes two
  // scans when case is folded.
  rarest() {
    const m = this.pattern.length;
    const sample = this.hay.subarray(0, 65536);
    const count = new Uint32Array(256);
    for (let i = 0; i < sample.length; i++) count[this.fold[sample[i]]]++;
    const common = 'etaoinshrdlcumwfgypbvkjxqz';
    /** @param {number} b */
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

  /** @param {number} budget */
  step(budget) {
    const {hay, fold, pattern, anchor} = this;
    const m = pattern.length;
    const last = hay.length - m;  // the last start whose match lies in the content
    let from = this.next;
    if (m === 0 || from > last) return false;
    // This step's starts, [from, stop], have their anchors in [.., end).
    const stop = Math.min(last, from + budget);
    const end = stop + anchor + 1;
    const view = hay.subarray(0, end);
    const [t0, t1 = t0] = this.targets;
    // Per target, its next place at or after where it was looked for, or -1
    // for none before `end`.
    const cursors = [-2, t1 === t0 ? -1 : -2];
    /** @param {number} q */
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
        this.onHit(start);
        from = start + m;
      } else {
        from = start + 1;
      }
      if (from > stop) break;
    }
    this.next = from;
    return from <= last;
  }
}
