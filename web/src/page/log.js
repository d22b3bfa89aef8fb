// @ts-check
// The log of file A: its filters applied by the engines, the rows drawn by
// the log view, the next and previous error or warning (lnav's e E w W), and
// an entry chosen shown in its section at its line.
import {SEVERITIES} from '../shared/protocol.js';

const ERRORS = [SEVERITIES.indexOf('critical'), SEVERITIES.indexOf('error')];
const WARNINGS = [SEVERITIES.indexOf('warning')];

export class Log {
  /**
   * @param {{store: import('./store.js').Store, a: import('./file_session.js').FileSession,
   *          story: import('./story.js').Story, view: import('./views/log_view.js').LogView,
   *          selection: import('./selection.js').Selection,
   *          content: import('./views/content_view.js').ContentView, draw: () => void}} wiring
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {import('./story.js').Told | null} */
    this.told = null;
    this.asked = 0;  // counts the filterings asked for, so that only the latest is shown
  }

  // Another file: its log is read anew.
  reset() {
    this.asked++;
    this.told = null;
    this.w.view.clear();
    // Its times and topics are its own: the filters start anew.
    this.w.view.setFilters({severities: null, topics: '', text: '', from: '', to: ''});
  }

  // Whether the log is in the pane.
  get shown() {
    return this.w.store.state.pane.kind === 'log';
  }

  /**
   * Shows the log in the pane, with the filters given, or those it had.
   * @param {import('./link.js').LogLink} [filters]
   */
  async open(filters) {
    const {store, selection, draw} = this.w;
    if (filters) this.w.view.setFilters(filters);
    selection.clear();
    store.update({pane: {kind: 'log'}, title: {section: null, text: 'Log'}});
    draw();
    await this.filter();
  }

  // Applies the filters as the log's bar has them.
  async filter() {
    const {a, story, view} = this.w;
    const asked = ++this.asked;
    const generation = a.generation;
    try {
      const told = await story.tell();
      const matched = await story.match(told, view.query());
      if (asked !== this.asked || a.generation !== generation) return;
      this.told = told;
      let untimed = 0;
      for (let k = matched.length - 1; k >= 0 && Number.isNaN(told.timeOf(matched[k])); k--) untimed++;
      await view.show(matched, untimed);
    } catch (error) {
      if (asked === this.asked) view.failed(/** @type {Error} */ (error).message);
    }
  }

  // The row chosen, or -1.
  current() {
    return this.w.view.shown?.current ?? -1;
  }

  /**
   * Goes to the next (`step` 1) or previous (-1) entry of `kind`, round the
   * ends.
   * @param {'error' | 'warning'} kind
   * @param {number} step
   */
  async next(kind, step) {
    const {view} = this.w;
    const shown = view.shown;
    const told = this.told;
    if (!shown || !told || shown.matched.length === 0) return;
    const wanted = kind === 'error' ? ERRORS : WARNINGS;
    const n = shown.matched.length;
    for (let i = 1; i <= n; i++) {
      const at = ((shown.current < 0 ? (step > 0 ? -1 : 0) : shown.current) + step * i + n * 2) % n;
      if (wanted.includes(told.kindOf(shown.matched[at]))) {
        await view.choose(at);
        return;
      }
    }
  }

  /**
   * Shows the entry at row `at` in its section, at its line.
   * @param {number} at
   */
  async go(at) {
    const e = this.w.view.entryAt(at);
    if (!e) return;
    if (await this.w.selection.select(e.section - 1)) await this.w.content.reveal(e.offset);
  }
}
