// @ts-check
// Opening files: a file opened as A ends everything of the one before
// (its decoding, its engines, its comparison, its views); one opened as B
// starts a comparison with A, and closing that gives A back as it was.
// Also what is taken of the files whole: the report and the diff.

/**
 * @typedef {import('./file_session.js').FileSession} FileSession
 * @typedef {{selected: number, filter: string, scroll: number, query: string}} Before
 *   file A's view as it was before a comparison
 */

/**
 * A file given to open() or compareWith(): a Uint8Array, Blob or File.
 * @param {Uint8Array | Blob} data
 */
export function fileOf(data) {
  const blob = data instanceof Blob ? data : new Blob([data]);
  const given = /** @type {{name?: unknown}} */ (data).name;
  return {blob, name: typeof given === 'string' ? given : 'supout.rif'};
}

export class Files {
  /**
   * @param {{store: import('../store.js').Store, a: FileSession, b: FileSession,
   *          compare: import('../compare/compare_mode.js').CompareMode,
   *          selection: import('../sections/selection.js').Selection,
   *          search: import('../search/search_controller.js').SearchController,
   *          list: import('../views/list_view.js').ListView,
   *          view: import('../views/content_view.js').ContentView,
   *          history: import('../navigation/history.js').History,
   *          filterBox: HTMLInputElement, onlyDiffers: HTMLInputElement,
   *          say: (message: string, isError?: boolean) => void,
   *          draw: () => void, flush: () => void}} wiring
   *   `draw` draws the page from the store at once; `flush` runs the
   *   drawing asked for
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {Before | null} */
    this.before = null;
    /** @type {(() => void)[]} */
    this.opening = [];
    /** @type {(() => void)[]} */
    this.decoded = [];
  }

  /**
   * `reset` runs whenever a file is opened as A, before it is read: each
   * controller that keeps something of the file before resets itself.
   * @param {() => void} reset
   */
  onOpen(reset) {
    this.opening.push(reset);
  }

  /**
   * `then` runs once a file opened as A is decoded to its end.
   * @param {() => void} then
   */
  onDecoded(then) {
    this.decoded.push(then);
  }

  /**
   * Decodes `data` as file A; settles when it is done.
   * @param {Uint8Array | Blob} data
   */
  async open(data) {
    const {a, store, search, history} = this.w;
    this.endComparison();
    for (const reset of this.opening) reset();
    const {blob, name} = fileOf(data);
    this.w.say('');
    this.w.filterBox.value = '';
    store.update({filter: ''});
    const generation = a.generation + 1;
    const done = a.open(blob, name);
    this.w.draw();
    await done;
    if (a.generation !== generation) return;
    // Drawn now, and not again in the next frame for what came before.
    this.w.draw();
    this.w.flush();
    if (a.model.state === 'done') for (const then of this.decoded) then();
    history.applyPending();
    if (search.query !== '') await search.start();
  }

  /**
   * Compares file A with `data`; settles once the comparison is complete.
   * @param {Uint8Array | Blob} data
   */
  async compareWith(data) {
    const {a, store, compare, search, history} = this.w;
    const generation = a.generation;
    await a.done;
    if (a.generation !== generation || a.model.state === 'empty') return;
    if (!compare.active) {
      this.before = {selected: store.state.selected, filter: store.state.filter,
        scroll: this.w.list.scrolled(), query: search.query};
    }
    a.search.clear();
    search.setQuery('');
    this.w.filterBox.value = '';
    store.update({filter: '', onlyDiffers: this.w.onlyDiffers.checked});
    const {blob, name} = fileOf(data);
    await compare.start(blob, name);
    this.w.flush();
    history.applyPending();
  }

  // Ends the comparison, if there is one; what shows file A then is the
  // caller's.
  endComparison() {
    const {compare, view} = this.w;
    const before = this.before;
    this.before = null;
    if (!compare.active) return before;
    compare.end();
    this.w.store.update({shownSide: 'a'});
    view.follow();
    view.clear();
    this.w.search.follow();
    return before;
  }

  // Ends the comparison; file A is shown as it was before.
  leave() {
    const {store, selection, list, search} = this.w;
    const before = this.endComparison();
    selection.clear();
    const filter = before ? before.filter : '';
    store.update({filter});
    this.w.filterBox.value = filter;
    search.setQuery(before ? before.query : '');
    list.reset();
    this.w.draw();
    if (before) {
      list.scrollTo(before.scroll);
      if (before.selected >= 0) selection.select(before.selected, {remember: false});
      this.w.draw();
      if (before.query !== '') search.start();
    }
  }

  close() {
    if (!this.w.compare.active) return;
    this.leave();
    this.w.history.remember();
  }

  // Exactly what `rifcat FILE` prints for file A.
  async report() {
    const {a} = this.w;
    const generation = a.generation;
    await a.done;
    if (a.generation !== generation) throw new Error('Another file was opened meanwhile.');
    return a.model.report((s) => a.content.read(s));
  }

  // The unified diff of the comparison, as Save diff writes it.
  async unifiedDiff() {
    const {compare, a, b} = this.w;
    if (!compare.session) throw new Error('No comparison is open.');
    return new Blob(await compare.session.unified(a.model.fileName, b.model.fileName), {type: 'text/plain'});
  }
}
