// @ts-check
// The address's fragment and the history: what is shown is recorded as it
// changes (link.js), Back and Forward show what was recorded, and a page
// opened with a fragment applies it to the next file opened, its
// comparison's part to the comparison that follows.
import {readLink, writeLink} from './link.js';

/**
 * @typedef {import('./link.js').Link} Link
 */

export class History {
  /**
   * @param {{store: import('./store.js').Store, a: import('./file_session.js').FileSession,
   *          compare: import('./compare/compare_mode.js').CompareMode,
   *          select: (i: number, options: {remember: boolean}) => void,
   *          unselect: () => void,
   *          selectRow: (k: number, options: {remember: boolean}) => void,
   *          leaveComparison: () => void,
   *          query: () => string, search: (query: string) => void,
   *          log: () => import('./link.js').LogLink | null,
   *          openLog: (filters: import('./link.js').LogLink) => void}} wiring
   *   `query` gives the search box's text, `search` puts a query there and
   *   runs it; `log` gives the log's filters while it is shown, `openLog`
   *   shows it with filters
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {Link | null} a fragment still to be applied */
    this.pending = readLink();
  }

  /** @returns {Link} the fragment for what is shown now */
  now() {
    const {store, compare} = this.w;
    const query = this.w.query();
    if (compare.active) return {position: 0, query, row: store.state.row + 1, side: store.state.side};
    return {position: store.state.selected + 1, query, row: 0, side: 'diff', log: this.w.log()};
  }

  // A new entry for what is shown.
  remember() {
    writeLink(this.now(), true);
  }

  // What is shown, in place of the entry shown.
  replace() {
    writeLink(this.now(), false);
  }

  // Applies the fragment the page was opened with, once there is a file.
  applyPending() {
    const link = this.pending;
    if (!link) return;
    const {compare, store} = this.w;
    if (compare.active) {
      this.pending = null;
      if (link.side !== store.state.side) compare.setSide(link.side);
      if (link.row > 0) this.w.selectRow(link.row - 1, {remember: false});
    } else {
      if (link.row === 0) this.pending = null;
      if (link.position > 0) this.w.select(link.position - 1, {remember: false});
      else if (link.log) this.w.openLog(link.log);
    }
    if (link.query !== '' && this.w.query() !== link.query) this.w.search(link.query);
  }

  // Back or Forward.
  popped() {
    const link = readLink();
    const {a, compare, store} = this.w;
    if (a.model.state === 'empty' || a.loading) {
      this.pending = link;
      return;
    }
    if (link.row > 0 && compare.active) {
      if (link.side !== store.state.side) compare.setSide(link.side);
      if (link.row - 1 !== store.state.row) this.w.selectRow(link.row - 1, {remember: false});
    } else if (link.row === 0 && compare.active) {
      this.w.leaveComparison();
    } else if (link.row > 0) {
      this.pending = link;  // for the comparison that follows
    }
    if (this.w.query() !== link.query) this.w.search(link.query);
    if (!compare.active && link.position > 0 && link.position - 1 !== store.state.selected) {
      this.w.select(link.position - 1, {remember: false});
    } else if (!compare.active && link.row === 0 && link.position === 0 && link.log) {
      this.w.openLog(link.log);
    } else if (!compare.active && link.row === 0 && link.position === 0 &&
               (store.state.selected >= 0 || this.w.log())) {
      this.w.unselect();  // back to the overview
    }
  }
}
