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
   * @param {{store: import('../store.js').Store, a: import('../files/file_session.js').FileSession,
   *          modes: import('./modes.js').Modes,
   *          query: () => string, search: (query: string) => void}} wiring
   *   `query` gives the search box's text, `search` puts a query there and
   *   runs it; what is shown and what a fragment shows, the modes say
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {Link | null} a fragment still to be applied */
    this.pending = readLink();
  }

  /** @returns {Link} the fragment for what is shown now */
  now() {
    return this.w.modes.now.link(this.w.query());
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
    if (this.w.modes.now.applyPending(link)) this.pending = null;
    if (link.query !== '' && this.w.query() !== link.query) this.w.search(link.query);
  }

  // Back or Forward.
  popped() {
    const link = readLink();
    const {a, modes} = this.w;
    if (a.model.state === 'empty' || a.loading) {
      this.pending = link;
      return;
    }
    // For the comparison that follows, when the fragment is of one.
    if (modes.now.popped(link)) this.pending = link;
    if (this.w.query() !== link.query) this.w.search(link.query);
    // In the mode that holds now: popped() may have left the comparison.
    modes.now.settle(link);
  }
}
