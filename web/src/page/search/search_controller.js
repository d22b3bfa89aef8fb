// @ts-check
// The search box's search, over the file shown (A, or B while B's side of
// a comparison is shown): it runs once the box has rested, and next and
// previous go through its hits across sections, showing each.
import {input} from '../dom/dom.js';

/**
 * @typedef {import('../files/file_session.js').FileSession} FileSession
 */

export class SearchController {
  /**
   * @param {{a: FileSession, b: FileSession, modes: import('../navigation/modes.js').Modes,
   *          selection: import('../sections/selection.js').Selection,
   *          view: import('../views/content_view.js').ContentView,
   *          bar: import('../views/bar_view.js').BarView, drawList: () => void,
   *          selectRow: (k: number) => Promise<boolean>,
   *          changed: () => void, replaceLink: () => void}} wiring
   *   `changed` asks for the hits to be drawn in the next frame;
   *   `replaceLink` records the query in the history entry shown
   */
  constructor(wiring) {
    this.w = wiring;
    this.box = input('search');
    this.matchCase = input('search-case');
    this.timer = 0;
  }

  get query() {
    return this.box.value;
  }

  // The file searched: the one whose content is shown.
  file() {
    return this.w.modes.now.searched();
  }

  // The side of the file searched.
  side() {
    return this.file() === this.w.b ? 'b' : 'a';
  }

  // The bar shows the search of the file shown.
  follow() {
    this.w.selection.store.update({searchIn: this.side()});
  }

  /**
   * Puts `query` in the box, without searching.
   * @param {string} query
   */
  setQuery(query) {
    clearTimeout(this.timer);
    this.box.value = query;
  }

  // The box changed: the search runs once it has rested.
  soon() {
    clearTimeout(this.timer);
    this.timer = window.setTimeout(() => this.start(), 150);
  }

  // Enter in the box: a new query is searched, the same one goes on.
  /** @param {number} step */
  enter(step) {
    clearTimeout(this.timer);
    if (this.file().search.query !== this.box.value) this.start();
    else this.step(step);
  }

  /** @param {number} step the next hit (1) or the previous (-1) */
  step(step) {
    return this.goto(this.file().search.current + step);
  }

  // Searches every held section of the file shown for the box's text.
  async start() {
    clearTimeout(this.timer);
    const {a, b, bar, view, drawList, modes} = this.w;
    const query = this.box.value;
    const file = this.file();
    (file === a ? b : a).search.clear();
    this.follow();
    if (a.model.state !== 'empty') this.w.replaceLink();
    if (query === '' || file.loading) {
      file.search.clear();
      file.search.query = query;
      bar.drawSearch();
      drawList();
      view.draw();
      return;
    }
    // The search forgets the last query's hits before it first yields, so
    // that they are not drawn as this one's.
    const model = file.model;
    const running = file.search.run(model.sections, query, this.matchCase.checked, this.w.changed);
    bar.drawSearch();
    view.draw();
    const finished = await running;
    if (file.model !== model || bar.search !== file.search) return;
    bar.drawSearch();
    drawList();
    if (!finished) return;
    // The first hit is shown once its section is laid out; the search
    // itself is done.
    const from = modes.now.searchFrom(file);
    if (file.search.total > 0) await this.goto(file.search.firstFrom(from));
    else view.draw();
  }

  /** @param {number} k the hit to show, round the ends */
  async goto(k) {
    const {bar, view, modes} = this.w;
    const file = this.file();
    const hits = file.search;
    if (hits.total === 0) return;
    const current = ((k % hits.total) + hits.total) % hits.total;
    hits.current = current;
    bar.drawSearch();
    // Its section at once, and its offset once its engine has said, when it
    // is not at hand.
    const i = hits.sectionOf(current);
    if (i < 0) return;
    const hit = hits.hitAt(current).catch(() => null);
    await modes.now.showHit(file, i);
    const found = await hit;
    if (!found || hits.current !== current || this.file() !== file) return;
    hits.currentHit = found;
    await view.reveal(found.offset);
  }
}
