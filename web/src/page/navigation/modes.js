// @ts-check
// The page's two modes, each an object that the controllers ask what to do
// where the modes differ: viewing file A alone, and comparing it with B.
// Which one holds is said in one place (Modes.now); the controllers do not
// test a flag of their own.

/**
 * @typedef {import('../files/file_session.js').FileSession} FileSession
 * @typedef {import('./link.js').Link} Link
 * @typedef {{
 *   searched: () => FileSession,
 *   searchFrom: (file: FileSession) => number,
 *   showHit: (file: FileSession, section: number) => Promise<void>,
 *   rows: () => import('../views/list_view.js').Rows,
 *   drawBar: () => void,
 *   move: (step: number | 'first' | 'last') => void,
 *   link: (query: string) => Link,
 *   applyPending: (link: Link) => boolean,
 *   popped: (link: Link) => boolean,
 *   settle: (link: Link) => void,
 * }} Mode
 *   what each mode says: the file the search box searches, the section its
 *   first hit is looked for from, how a hit (in section `section`, from
 *   0) is shown, the list's rows, the top bar's own part, a step of the
 *   arrow keys, the fragment of what is shown, a fragment applied once a
 *   file is open (true when it is used up), and Back or Forward, in two
 *   steps: popped() before the search is set (true when the fragment is
 *   for a comparison still to come), settle() after it, in the mode that
 *   holds then
 */

/**
 * Viewing file A alone.
 * @param {{a: FileSession, store: import('../store.js').Store,
 *          selection: import('../sections/selection.js').Selection,
 *          rows: import('../views/list_view.js').Rows,
 *          log: () => import('./link.js').LogLink | null,
 *          openLog: (filters: import('./link.js').LogLink) => void,
 *          unselect: () => void}} w
 * @returns {Mode}
 */
export function viewing(w) {
  const {a, store, selection} = w;
  // The section a fragment names, at its line when it names one.
  const show = (/** @type {Link} */ link) => {
    const line = link.line ?? 0;
    if (line > 0) selection.selectLine(link.position - 1, line, -1, {remember: false});
    else selection.select(link.position - 1, {remember: false});
  };
  return {
    searched: () => a,
    searchFrom: () => store.state.selected,
    showHit: async (_file, i) => {
      if (store.state.selected !== i) selection.select(i);
    },
    rows: () => w.rows,
    drawBar: () => {},
    move: (step) => selection.move(step),
    link: (query) => ({position: store.state.selected + 1, query, row: 0, side: 'diff', log: w.log(),
      line: store.state.line}),
    applyPending: (link) => {
      if (link.position > 0) show(link);
      else if (link.log) w.openLog(link.log);
      return link.row === 0;
    },
    popped: (link) => link.row > 0,
    settle: (link) => {
      const {selected, line} = store.state;
      if (link.position > 0 && (link.position - 1 !== selected || (link.line ?? 0) !== line)) {
        show(link);
      } else if (link.row === 0 && link.position === 0 && link.log) {
        w.openLog(link.log);
      } else if (link.row === 0 && link.position === 0 && (store.state.selected >= 0 || w.log())) {
        w.unselect();  // back to the overview
      }
    },
  };
}

/**
 * Comparing file A with B.
 * @param {{a: FileSession, b: FileSession, store: import('../store.js').Store,
 *          compare: import('../compare/compare_mode.js').CompareMode,
 *          rows: import('../views/list_view.js').Rows,
 *          neighbour: (step: number | 'first' | 'last') => number,
 *          selectRow: (k: number, options?: {remember?: boolean}) => Promise<boolean> | boolean,
 *          focusList: () => void,
 *          leaveComparison: () => void}} w
 *   `focusList` gives the list the focus: a row chosen by a key from
 *   elsewhere is then the active descendant of the list focused
 * @returns {Mode}
 */
export function comparing(w) {
  const {b, store, compare} = w;
  const sideOf = (/** @type {FileSession} */ file) => (file === b ? 'b' : 'a');

  return {
    searched: () => compare.contentSide(),
    searchFrom: (file) => (compare.selectedSection(sideOf(file))?.position || 0) - 1,
    showHit: async (file, i) => {
      const name = sideOf(file);
      if (store.state.side !== name) await compare.setSide(name);
      const row = compare.rowOf(name, i + 1);
      if (row !== store.state.row) await w.selectRow(row);
    },
    rows: () => w.rows,
    drawBar: () => compare.drawBar(),
    move: (step) => {
      const k = w.neighbour(step);
      if (k < 0) return;
      w.selectRow(k);
      w.focusList();
    },
    link: (query) => ({position: 0, query, row: store.state.row + 1, side: store.state.side}),
    applyPending: (link) => {
      if (link.side !== store.state.side) compare.setSide(link.side);
      if (link.row > 0) w.selectRow(link.row - 1, {remember: false});
      return true;
    },
    popped: (link) => {
      if (link.row === 0) {
        w.leaveComparison();
        return false;
      }
      if (link.side !== store.state.side) compare.setSide(link.side);
      if (link.row - 1 !== store.state.row) w.selectRow(link.row - 1, {remember: false});
      return false;
    },
    settle: () => {},
  };
}

export class Modes {
  /**
   * @param {{active: boolean}} compare whether a comparison is open
   * @param {Mode} viewingA
   * @param {Mode} comparingAB
   */
  constructor(compare, viewingA, comparingAB) {
    this.compare = compare;
    this.viewing = viewingA;
    this.comparing = comparingAB;
  }

  // The mode that holds now.
  get now() {
    return this.compare.active ? this.comparing : this.viewing;
  }
}
