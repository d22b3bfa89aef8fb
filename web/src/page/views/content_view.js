// @ts-check
// The content of the section shown: its lines with their numbers, or a hex
// dump, drawn lazily (only the rows in sight), with the search hits marked.
// What it asks of the engines for a section is cancelled once another is
// shown; a question that fails is put into words by `failed`.
import {HEX_WIDTH, hexLine} from '../../shared/hex_dump.js';
import {drawable} from './content_bar.js';
import {appendSafe, element} from '../dom/dom.js';
import {isAbort} from '../engines/engine_requests.js';
import {drawCoalesced, ROW_HEIGHT, rowsInSight, scrollGeometry} from './lazy_rows.js';
import {lowerBound} from '../../shared/sorted.js';
import {Op} from '../../shared/protocol.js';

// Long lines are drawn in slices of this many bytes, so that one line of
// many megabytes is many rows, each cheap to draw.
const SLICE_BYTES = 4096;

const utf8 = new TextDecoder('utf-8');

/**
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('../store.js').Store} Store
 * @typedef {import('../search/search.js').Search} Search
 * @typedef {import('../engines/engine_content.js').EngineContent} EngineContent
 * @typedef {{section: Section, hex: boolean | null, width: number, rows: number,
 *            complete: boolean, ready: Promise<boolean>, drawing: boolean, again: boolean,
 *            drawn: Promise<void>, controller: AbortController, target: number,
 *            last: {first: number, count: number, reply: import('../../shared/protocol.js').RowsReply} | null}} Shown
 *   `rows` a guess until the layout is `complete`; `drawing` while rows are asked for, `again` when the view moved
 *   meanwhile, `drawn` once the drawing that runs is done; `target` the
 *   row gone to (reveal()), marked, or -1; `last` the rows last drawn,
 *   drawn again from it while the view has not moved (for new marks)
 */

export class ContentView {
  /**
   * @param {Store} store
   * @param {{a: {content: EngineContent, search: Search}, b: {content: EngineContent, search: Search}}} files
   *   the files whose content is drawn: the one the section shown is in
   *   (the store's `shownSide`)
   * @param {{changed: () => void, failed: (s: Section, message: string) => void}} report
   *   `changed` once a section's hex or not is known, `failed` when its
   *   content could not be drawn
   */
  constructor(store, files, report) {
    this.store = store;
    this.files = files;
    /** @type {'a' | 'b'} the side drawn from, the store's as of the last show() */
    this.drawnFrom = 'a';
    this.report = report;
    this.view = element('view');
    this.rowsEl = element('view-rows');
    this.spacer = element('view-spacer');
    /** @type {Shown | null} */
    this.shown = null;
    this.charWidth = 0;
  }

  get content() {
    return this.files[this.drawnFrom].content;
  }

  get search() {
    return this.files[this.drawnFrom].search;
  }

  // Draws from the file that the store says the section shown is in, from
  // now on (while two are compared, B's side may be shown).
  follow() {
    const side = this.store.state.shownSide;
    if (side === this.drawnFrom) return;
    this.drawnFrom = side;
    this.clear();
  }

  clear() {
    this.shown?.controller.abort();
    this.shown = null;
    this.rowsEl.replaceChildren();
    this.spacer.style.height = '0px';
  }

  measureChar() {
    if (this.charWidth) return this.charWidth;
    const probe = document.createElement('span');
    probe.className = 'tx';
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    probe.textContent = '0'.repeat(100);
    this.rowsEl.append(probe);
    this.charWidth = probe.getBoundingClientRect().width / 100 || 8;
    probe.remove();
    return this.charWidth;
  }

  /** @param {Section} s */
  rowWidth(s) {
    if (!this.store.state.wrap) return SLICE_BYTES;
    // Digits enough for the line numbers: the number of lines is not known
    // before the layout, but it is at most one more than the bytes.
    const digits = Math.max(4, String((s.size || 0) + 1).length);
    const usable = this.view.clientWidth - (digits + 5) * this.measureChar();
    return Math.max(16, Math.floor(usable / this.measureChar()));
  }

  /**
   * Shows section `s`; one that is shown already, the same way, is left as
   * it is. Resolves once its rows can be drawn (false when there are none,
   * or another section was shown first).
   * @param {Section} s
   * @param {{force?: boolean}} [options] lay it out again all the same
   * @returns {Promise<boolean>}
   */
  show(s, options = {}) {
    const force = options.force ?? false;
    this.follow();
    if (!drawable(s)) {
      this.clear();
      return Promise.resolve(false);
    }
    const width = s.hex ? HEX_WIDTH : this.rowWidth(s);
    const shown = this.shown;
    if (!force && shown && shown.section === s && shown.hex === s.hex && shown.width === width) {
      return shown.ready;
    }
    this.clear();
    this.view.scrollTop = 0;
    this.view.scrollLeft = 0;
    /** @type {Shown} */
    const next = {section: s, hex: s.hex, width, rows: 0, complete: true, ready: Promise.resolve(false),
      drawing: false, again: false, drawn: Promise.resolve(), controller: new AbortController(), target: -1,
      last: null};
    this.shown = next;
    const signal = next.controller.signal;
    next.ready = (async () => {
      if (s.hex === null) {
        s.hex = await this.content.of(s, Op.BINARY, {}, signal);
        this.report.changed();
      }
      if (this.shown !== next) return false;
      next.hex = s.hex;
      if (s.hex) {
        next.width = HEX_WIDTH;
        next.rows = Math.ceil((s.size || 0) / HEX_WIDTH);
      } else {
        next.width = this.rowWidth(s);
        const layout = await this.content.of(s, Op.LAYOUT, {width: next.width}, signal);
        if (this.shown !== next) return false;
        this.resize(next, layout);
      }
      await this.draw();
      // A large section is shown from its first slice of rows; the rest
      // are counted after, a slice a request.
      if (!next.complete) this.layOutRest(next);
      return this.shown === next;
    })().catch((error) => {
      if (this.shown === next && !isAbort(error)) {
        this.clear();
        this.report.failed(s, /** @type {Error} */ (error).message);
      }
      return false;
    });
    return next.ready;
  }

  /**
   * Takes the rows of `layout` for `shown`, which may be a guess until the
   * layout is complete, keeping the row at the top of the view where it is;
   * true when that moved the view.
   * @param {Shown} shown
   * @param {import('../../shared/protocol.js').Layout} layout
   */
  resize(shown, layout) {
    shown.complete = layout.complete;
    // The gutter as wide as the last line number, no wider.
    const digits = String(Math.max(4, String(layout.lastLine).length));
    if (this.view.style.getPropertyValue('--digits') !== digits) this.view.style.setProperty('--digits', digits);
    if (layout.rows === shown.rows) return false;
    const view = this.view;
    const before = scrollGeometry(view, shown.rows);
    const top = view.scrollTop * before.scale;
    // A view at the end (End, or the scrollbar at the bottom) stays there.
    const atEnd = shown.rows > 0 && view.scrollTop + before.visible >= before.height - 1;
    shown.rows = layout.rows;
    const after = scrollGeometry(view, shown.rows);
    this.spacer.style.height = after.height + 'px';
    if (atEnd) {
      view.scrollTop = Math.max(0, after.height - after.visible);
    } else if (after.scale !== before.scale) {
      view.scrollTop = top / after.scale;
    } else {
      return false;
    }
    // Rows on their way were placed for the view as it was.
    if (shown.drawing) shown.again = true;
    else this.draw();
    return true;
  }

  /**
   * Counts the rest of the rows of `shown`, a slice a request.
   * @param {Shown} shown
   */
  async layOutRest(shown) {
    try {
      while (!shown.complete && this.shown === shown) {
        const layout = await this.content.of(shown.section, Op.LAYOUT_MORE, {}, shown.controller.signal);
        if (this.shown !== shown || !layout) return;
        this.resize(shown, layout);
      }
      if (this.shown === shown) await this.draw();
    } catch (error) {
      if (this.shown === shown && !isAbort(error)) {
        this.clear();
        this.report.failed(shown.section, /** @type {Error} */ (error).message);
      }
    }
  }

  geometry() {
    return scrollGeometry(this.view, this.shown ? this.shown.rows : 0);
  }

  // Draws the rows in sight, once the engine has sent them; a move of the
  // view while they are on their way draws again after.
  draw() {
    const shown = this.shown;
    if (!shown || shown.rows === 0) return Promise.resolve();
    return drawCoalesced(shown, () => this.drawOnce(shown), () => this.shown === shown, (error) => {
      this.clear();
      this.report.failed(shown.section, error.message);
    });
  }

  /** @param {Shown} shown */
  async drawOnce(shown) {
    const {first, count, top} = rowsInSight(this.view, this.spacer, shown.rows);
    const s = shown.section;
    const fragment = document.createDocumentFragment();
    let index = first;
    /**
     * @param {string} gutter
     * @param {(tx: HTMLElement) => void} fill
     * @param {boolean} hex
     */
    const addRow = (gutter, fill, hex) => {
      const row = document.createElement('div');
      row.className = (hex ? 'row hex' : 'row') + (index++ === shown.target ? ' target' : '');
      const ln = document.createElement('span');
      ln.className = 'ln';
      ln.textContent = gutter;
      const tx = document.createElement('span');
      tx.className = 'tx';
      fill(tx);
      row.append(ln, tx);
      fragment.append(row);
    };
    if (shown.hex) {
      const size = s.size || 0;
      const start = first * HEX_WIDTH;
      const bytes = await this.content.of(s, Op.BYTES,
          {offset: start, length: Math.max(0, Math.min(count * HEX_WIDTH, size - start))}, shown.controller.signal);
      if (this.shown !== shown) return;
      for (let r = 0; r * HEX_WIDTH < bytes.length; r++) {
        const at = start + r * HEX_WIDTH;
        addRow('', (tx) => {
          tx.textContent = hexLine(at, bytes.subarray(r * HEX_WIDTH, (r + 1) * HEX_WIDTH));
        }, true);
      }
    } else {
      // The rows in sight drawn again (the search's marks changed) are at
      // hand, without asking the engine, which may be busy searching.
      const last = shown.last;
      const again = last && last.first === first && last.count === count;
      const reply = again ? last.reply : await this.content.of(s, Op.ROWS, {first, count}, shown.controller.signal);
      if (this.shown !== shown || !reply) return;
      // When the rows came for a view that the layout has moved since (the
      // end lies further on), the next round draws the rows now in sight.
      // (The layout of rows at hand is as it was then.)
      if (!again && this.resize(shown, reply.layout) && shown.again) return;
      shown.last = {first, count, reply};
      this.coverHits(shown, reply);
      for (const row of reply.rows) {
        addRow(row.continued ? '' : String(row.line),
            (tx) => this.fillRow(tx, s, reply, row.start, row.end, !row.cut), false);
      }
    }
    this.rowsEl.style.transform = 'translateY(' + top + 'px)';
    this.rowsEl.replaceChildren(fragment);
  }

  /**
   * Asks for the hits in the rows of `reply` when they are not at hand, and
   * draws the rows again with them once they come.
   * @param {Shown} shown
   * @param {import('../../shared/protocol.js').RowsReply} reply
   */
  coverHits(shown, reply) {
    const search = this.search;
    const i = shown.section.position - 1;
    if (!search.pattern || search.countOf(i) === 0 || reply.rows.length === 0) return;
    // A hit that begins before the first row may reach into it.
    const from = Math.max(0, reply.from - search.pattern.length + 1);
    const to = reply.from + reply.text.length;
    search.cover(i, from, to).then((asked) => {
      if (asked && this.shown === shown) this.draw();
    }, () => {});
  }

  /**
   * Fills `el` with the text of content bytes [start, end) of section `s`,
   * from the engine's `reply`, with the search hits in it marked.
   * @param {HTMLElement} el
   * @param {Section} s
   * @param {import('../../shared/protocol.js').RowsReply} reply
   * @param {number} start
   * @param {number} end
   * @param {boolean} lineEnd whether the row ends its line
   */
  fillRow(el, s, reply, start, end, lineEnd) {
    const search = this.search;
    const i = s.position - 1;
    const hits = search.offsetsOf(i);
    const m = search.pattern ? search.pattern.length : 0;
    /**
     * @param {Node} parent
     * @param {number} a
     * @param {number} b
     */
    const put = (parent, a, b) => appendSafe(parent,
        utf8.decode(reply.text.subarray(a - reply.from, b - reply.from)), {lineEnd: lineEnd && b === end});
    if (m === 0 || hits.length === 0) {
      put(el, start, end);
      return;
    }
    let k = lowerBound(hits, start - m + 1);
    let at = start;
    const current = search.currentHit && search.currentHit.i === i ? search.currentHit.offset : -1;
    for (; k < hits.length && hits[k] < end; k++) {
      const a = Math.max(start, hits[k]);
      const b = Math.min(end, hits[k] + m);
      if (a > at) put(el, at, a);
      const mark = document.createElement('mark');
      if (hits[k] === current) mark.className = 'current';
      put(mark, a, b);
      el.append(mark);
      at = b;
    }
    if (end > at) put(el, at, end);
  }

  /**
   * Scrolls byte `offset` of the shown section into the middle of the view,
   * and the current hit into sight.
   * @param {number} offset
   */
  async reveal(offset) {
    const shown = this.shown;
    if (!shown || !(await shown.ready) || this.shown !== shown) return;
    const row = shown.hex ? Math.floor(offset / HEX_WIDTH) :
      await this.content.of(shown.section, Op.ROW_OF, {offset}, shown.controller.signal).catch(() => 0);
    if (this.shown !== shown) return;
    shown.target = row;
    const {el, visible, scale} = this.geometry();
    el.scrollTop = Math.max(0, (row * ROW_HEIGHT - visible / 2 + ROW_HEIGHT / 2) / scale);
    await this.draw();
    const mark = this.rowsEl.querySelector('mark.current');
    if (mark) {
      const box = mark.getBoundingClientRect();
      const outer = el.getBoundingClientRect();
      if (box.left < outer.left + 80 || box.right > outer.right) {
        el.scrollLeft += box.left - outer.left - el.clientWidth / 2;
      }
    }
  }
}
