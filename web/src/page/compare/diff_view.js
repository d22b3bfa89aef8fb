// @ts-check
// The line diff of a pair of sections: unified, with three lines of
// context, runs of unchanged lines folded (a fold opens when clicked), the
// old and new line numbers, and a sign in the gutter for each line removed
// or added. Drawn lazily: only the rows in sight, whose lines are asked of
// the engines that keep them.
import {appendSafe, element} from '../dom/dom.js';
import {isAbort} from '../engines/engine_requests.js';
import {hunksOf, layoutDiff} from '../../shared/comparison.js';
import {drawCoalesced, ROW_HEIGHT, rowsInSight, scrollGeometry} from '../views/lazy_rows.js';
import {lastAtMost} from '../../shared/sorted.js';
import {Op} from '../../shared/protocol.js';

// A line is drawn up to this many bytes, and the rest counted.
const CLIP_BYTES = 8192;

const utf8 = new TextDecoder('utf-8');

/**
 * @typedef {import('../../shared/comparison.js').Row} Row
 * @typedef {import('../../shared/comparison.js').DiffLayout} DiffLayout
 * @typedef {import('../../shared/comparison.js').Hunk} Hunk
 * @typedef {import('./compare_session.js').CompareSession} CompareSession
 * @typedef {import('../../shared/protocol.js').LinesReply} LinesReply
 * @typedef {{row: Row, hunks: Hunk[], lines: [number, number], open: Set<number>,
 *            layout: DiffLayout} & import('../views/lazy_rows.js').Drawing} Shown
 */

export class DiffView {
  /** @param {(message: string) => void} failed says why a diff could not be drawn */
  constructor(failed) {
    this.failed = failed;
    this.view = element('diff');
    this.rowsEl = element('diff-rows');
    this.spacer = element('diff-spacer');
    this.said = element('change-said');
    /** @type {Shown | null} */
    this.shown = null;
    /** @type {CompareSession | null} */
    this.session = null;
    this.current = -1;  // the change last gone to
    this.asked = 0;     // counts the diffs asked for, so that only the latest is shown
    this.view.addEventListener('scroll', () => this.draw());
    this.view.addEventListener('click', (event) => {
      const fold = event.target instanceof Element ? event.target.closest('[data-fold]') : null;
      if (fold instanceof HTMLElement) this.openFold(Number(fold.dataset.fold));
    });
  }

  clear() {
    this.asked++;
    this.shown = null;
    this.session = null;
    this.current = -1;
    this.rowsEl.replaceChildren();
    this.spacer.style.height = '0px';
    this.said.textContent = '';
  }

  /**
   * Shows the diff of `row`; resolves to whether there is one to draw.
   * @param {CompareSession} session
   * @param {Row} row
   */
  async show(session, row) {
    if (this.shown && this.shown.row === row && this.session === session) return true;
    this.clear();
    const asked = this.asked;
    this.session = session;
    this.view.scrollTop = 0;
    this.view.scrollLeft = 0;
    /** @type {Uint32Array | null} */
    let runs = null;
    try {
      runs = await session.runsOf(row);
    } catch (error) {
      if (this.asked === asked && !isAbort(error)) this.failed(/** @type {Error} */ (error).message);
      return false;
    }
    if (!runs || this.asked !== asked) return false;
    const hunks = hunksOf(runs);
    let linesA = 0;
    let linesB = 0;
    for (let k = 0; k + 1 < runs.length; k += 2) {
      if (runs[k] !== 2) linesA += runs[k + 1];
      if (runs[k] !== 1) linesB += runs[k + 1];
    }
    const open = new Set();
    this.shown = {row, hunks, lines: [linesA, linesB], open, layout: layoutDiff(hunks, linesA, open),
      drawing: false, again: false, drawn: Promise.resolve()};
    const digits = Math.max(4, String(Math.max(linesA, linesB)).length);
    this.view.style.setProperty('--digits', String(digits));
    const n = this.shown.layout.changes.length;
    this.said.textContent = n === 1 ? '1 change' : n.toLocaleString() + ' changes';
    await this.draw();
    return true;
  }

  /** @param {number} fold */
  openFold(fold) {
    const shown = this.shown;
    if (!shown) return;
    shown.open.add(fold);
    shown.layout = layoutDiff(shown.hunks, shown.lines[0], shown.open);
    this.draw();
  }

  /**
   * Scrolls to the next (`step` 1) or the previous (-1) change from the one
   * last gone to, round the ends.
   * @param {number} step
   */
  async goToChange(step) {
    const shown = this.shown;
    if (!shown || shown.layout.changes.length === 0) return;
    const changes = shown.layout.changes;
    const n = changes.length;
    if (this.current < 0) {
      // From where the view stands.
      const top = Math.floor(this.view.scrollTop * this.geometry().scale / ROW_HEIGHT);
      const at = changes.findIndex((r) => r > top);
      this.current = step > 0 ? (at < 0 ? 0 : at) : ((at < 0 ? n : at) - 1 + n) % n;
    } else {
      this.current = (this.current + step + n) % n;
    }
    const {el, scale} = this.geometry();
    el.scrollTop = Math.max(0, (changes[this.current] - 3) * ROW_HEIGHT / scale);
    this.said.textContent = 'Change ' + (this.current + 1).toLocaleString() + ' of ' + n.toLocaleString();
    await this.draw();
  }

  geometry() {
    return scrollGeometry(this.view, this.shown ? this.shown.layout.rows : 0);
  }

  // Draws the rows in sight once their lines have come; a move meanwhile
  // draws again after.
  draw() {
    const shown = this.shown;
    if (!shown) return Promise.resolve();
    return drawCoalesced(shown, () => this.drawOnce(shown), () => this.shown === shown, (error) => {
      this.clear();
      this.failed(error.message);
    });
  }

  /** @param {Shown} shown */
  async drawOnce(shown) {
    const session = this.session;
    if (!session) return;
    const {first, count, top} = rowsInSight(this.view, this.spacer, shown.layout.rows);
    const {segments, starts, rows, changes} = shown.layout;
    /** @type {{kind: string, a: number, b: number, count: number, fold: number}[]} */
    const wanted = [];
    const range = {a: [Infinity, 0], b: [Infinity, 0]};
    for (let r = first, k = lastAtMost(starts, first); r < Math.min(rows, first + count) && k < segments.length; r++) {
      while (k + 1 < segments.length && starts[k + 1] <= r) k++;
      const s = segments[k];
      if (s.kind === 'fold') {
        wanted.push({...s});
        continue;
      }
      const n = r - starts[k];
      const line = {kind: s.kind, a: s.kind === 'added' ? 0 : s.a + n, b: s.kind === 'removed' ? 0 : s.b + n,
        count: 1, fold: -1};
      wanted.push(line);
      const side = s.kind === 'added' ? 'b' : 'a';
      const at = side === 'a' ? line.a : line.b;
      range[side][0] = Math.min(range[side][0], at);
      range[side][1] = Math.max(range[side][1], at);
    }
    /**
     * @param {'a' | 'b'} side
     * @returns {Promise<LinesReply | null>}
     */
    const fetch = (side) => {
      const s = session.sectionOf(shown.row, side);
      const [from, to] = range[side];
      if (!s || from > to) return Promise.resolve(null);
      return session[side].content.of(s, Op.LINES, {first: from - 1, count: to - from + 1, clip: CLIP_BYTES});
    };
    const [linesA, linesB] = await Promise.all([fetch('a'), fetch('b')]);
    if (this.shown !== shown) return;
    const currentRow = this.current >= 0 ? changes[this.current] : -1;
    // Every line of the change gone to is marked, from its first on.
    let inCurrent = false;
    const fragment = document.createDocumentFragment();
    wanted.forEach((w, k) => {
      const row = document.createElement('div');
      if (w.kind === 'fold') {
        row.className = 'row fold';
        const open = document.createElement('button');
        open.type = 'button';
        open.className = 'fold-open';
        open.dataset.fold = String(w.fold);
        open.textContent = '⋯ ' + w.count.toLocaleString() + ' unchanged line' +
          (w.count === 1 ? '' : 's') + ' (lines ' + w.a.toLocaleString() + ' to ' +
          (w.a + w.count - 1).toLocaleString() + ' of A): show';
        row.append(open);
        fragment.append(row);
        return;
      }
      inCurrent = first + k === currentRow || (inCurrent && (w.kind === 'added' || w.kind === 'removed'));
      row.className = 'row ' + w.kind + (inCurrent ? ' current' : '') + (first + k === currentRow ? ' current-first' : '');
      const sign = w.kind === 'removed' ? '-' : w.kind === 'added' ? '+' : ' ';
      const old = document.createElement('span');
      old.className = 'ln';
      old.textContent = w.a > 0 ? String(w.a) : '';
      const now = document.createElement('span');
      now.className = 'ln';
      now.textContent = w.b > 0 ? String(w.b) : '';
      const mark = document.createElement('span');
      mark.className = 'sign';
      mark.textContent = sign;
      if (sign !== ' ') mark.setAttribute('aria-label', w.kind);
      const tx = document.createElement('span');
      tx.className = 'tx';
      const reply = w.kind === 'added' ? linesB : linesA;
      const from = w.kind === 'added' ? range.b[0] : range.a[0];
      const line = w.kind === 'added' ? w.b : w.a;
      if (reply) this.fillLine(tx, reply, line - from, line === reply.total);
      row.append(old, now, mark, tx);
      fragment.append(row);
    });
    this.rowsEl.style.transform = 'translateY(' + top + 'px)';
    this.rowsEl.replaceChildren(fragment);
  }

  /**
   * Fills `el` with line `k` of `reply`, without its line feed; a line cut
   * short says how much is left, and a last line without a line feed says
   * so, as diff does.
   * @param {HTMLElement} el
   * @param {LinesReply} reply
   * @param {number} k
   * @param {boolean} last
   */
  fillLine(el, reply, k, last) {
    const bytes = reply.text.subarray(reply.starts[k], reply.starts[k + 1]);
    const whole = reply.lengths[k];
    const ended = bytes.length === whole && whole > 0 && bytes[whole - 1] === 10;
    appendSafe(el, utf8.decode(ended ? bytes.subarray(0, whole - 1) : bytes), {lineEnd: ended});
    /** @param {string} text */
    const aside = (text) => {
      const note = document.createElement('span');
      note.className = 'aside';
      note.textContent = text;
      el.append(note);
    };
    if (bytes.length < whole) aside(' … ' + (whole - bytes.length).toLocaleString() + ' more bytes');
    else if (last && !ended) aside(' \\ No newline at end of file');
  }
}
