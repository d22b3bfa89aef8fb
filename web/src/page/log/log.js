// @ts-check
// The log of file A: its filters applied by the engines, the rows drawn by
// the log view, the next and previous error or warning (lnav's e E w W), and
// an entry chosen shown in its section at its line.
import {SEVERITIES} from '../../shared/protocol.js';
import {groupsOf} from './log_groups.js';

const ERRORS = [SEVERITIES.indexOf('critical'), SEVERITIES.indexOf('error')];
const WARNINGS = [SEVERITIES.indexOf('warning')];

export class Log {
  /**
   * @param {{store: import('../store.js').Store, a: import('../files/file_session.js').FileSession,
   *          story: import('../story/story.js').Story, view: import('../views/log_view.js').LogView,
   *          selection: import('../sections/selection.js').Selection,
   *          content: import('../views/content_view.js').ContentView,
   *          groups: import('../views/groups_view.js').GroupsView, draw: () => void}} wiring
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {import('../story/story.js').Told | null} */
    this.told = null;
    this.asked = 0;  // counts the filterings asked for, so that only the latest is shown
  }

  // Another file: its log is read anew.
  reset() {
    this.asked++;
    this.told = null;
    this.w.view.clear();
    this.w.groups.clear();
    // Its times and topics are its own: the filters start anew.
    this.w.view.setFilters({severities: null, topics: '', text: '', from: '', to: '', shape: '', grouped: false});
  }

  // Whether the log is in the pane.
  get shown() {
    return this.w.store.state.pane.kind === 'log';
  }

  /**
   * Shows the log in the pane, with the filters given, or those it had, and
   * the row they chose; its keys work at once.
   * @param {import('../navigation/link.js').LogLink} [filters]
   */
  async open(filters) {
    const {store, selection, draw, view, groups} = this.w;
    if (filters) view.setFilters(filters);
    const chosen = filters ? filters.chosen ?? -1 : view.chosen();
    selection.clear();
    store.update({pane: {kind: 'log'}, title: {section: null, text: 'Log'}});
    draw();
    if (view.grouped) groups.focus();
    else view.focus();
    if (!await this.filter()) return;
    if (view.grouped) await groups.choose(Math.max(0, chosen));
    else if (chosen >= 0) await view.choose(chosen);
    else await this.openAtLatest();
  }

  /**
   * Shows the log grouped by message, or as its entries.
   * @param {boolean} grouped
   */
  async showGrouped(grouped) {
    const {view, groups} = this.w;
    if (view.grouped === grouped) return;
    view.setGrouped(grouped);
    if (grouped) groups.focus();
    else view.focus();
    if (!await this.filter()) return;
    if (grouped) await groups.choose(0);
    else await this.openAtLatest();
  }

  /**
   * Shows the entries whose message has `shape`, or every entry (`shape`
   * ""), at the latest error among them.
   * @param {string} shape
   */
  showShape(shape) {
    return this.open({...this.w.view.filters(), shape, grouped: false, chosen: -1});
  }

  // The latest error or critical entry chosen, or the latest entry when
  // there is none: where a person reading a log starts.
  async openAtLatest() {
    const {view} = this.w;
    const shown = view.shown;
    const told = this.told;
    if (!shown || !told || shown.matched.length === 0) return;
    const timed = shown.matched.length - shown.untimed;
    for (let at = timed - 1; at >= 0; at--) {
      if (ERRORS.includes(told.kindOf(shown.matched[at]))) return view.choose(at);
    }
    return view.choose(Math.max(0, timed - 1));
  }

  /**
   * Applies the filters as the log's bar has them.
   * @returns {Promise<boolean>} whether the rows shown are theirs
   */
  async filter() {
    const {a, story, view} = this.w;
    const asked = ++this.asked;
    const generation = a.generation;
    try {
      const told = await story.tell();
      if (view.grouped) {
        const found = await groupsOf(a.content, told, view.query());
        if (asked !== this.asked || a.generation !== generation) return false;
        this.told = told;
        view.markBound(null);
        await this.w.groups.show(found);
        view.setCount(this.w.groups.counted());
        return true;
      }
      const matched = await story.match(told, view.query());
      if (asked !== this.asked || a.generation !== generation) return false;
      this.told = told;
      let untimed = 0;
      for (let k = matched.length - 1; k >= 0 && Number.isNaN(told.timeOf(matched[k])); k--) untimed++;
      view.markBound(null);
      // A narrow window leaves the year out of the times, unless they are
      // of more than one year.
      const timed = matched.length - untimed;
      const year = (/** @type {number} */ k) => new Date(told.timeOf(matched[k]) * 1000).getUTCFullYear();
      await view.show(matched, untimed, timed > 1 && year(0) !== year(timed - 1));
      return true;
    } catch (error) {
      if (asked !== this.asked) return false;
      // A bound that is no time is the person's to mend: its field says so,
      // and the rows stay.
      const message = /** @type {Error} */ (error).message;
      const bound = /^(From|To) "/.exec(message);
      if (bound) view.markBound(bound[1] === 'From' ? 'from' : 'to', message);
      else view.failed(message);
      return false;
    }
  }

  // The row chosen, or -1.
  current() {
    return this.w.view.shown?.current ?? -1;
  }

  /**
   * Goes to the next (`step` 1) or previous (-1) entry of `kind`; at the
   * last (or first) one it stays, and says there is no later (or earlier).
   * @param {'error' | 'warning'} kind
   * @param {number} step
   */
  async next(kind, step) {
    const {view} = this.w;
    const shown = view.shown;
    const told = this.told;
    if (!shown || !told) return;
    const wanted = kind === 'error' ? ERRORS : WARNINGS;
    const n = shown.matched.length;
    const from = shown.current >= 0 ? shown.current : step > 0 ? -1 : n;
    for (let at = from + step; at >= 0 && at < n; at += step) {
      if (wanted.includes(told.kindOf(shown.matched[at]))) {
        await view.choose(at);
        return;
      }
    }
    const any = shown.matched.some((place) => wanted.includes(told.kindOf(place)));
    view.say(!any ? (kind === 'error' ? 'No error or critical entry among the entries shown' :
      'No warning among the entries shown') : (step > 0 ? 'No later ' : 'No earlier ') + kind);
  }

  /**
   * Moves the row chosen by the list's keys; whether `event` was one of them.
   * @param {KeyboardEvent} event
   * @param {() => void} moved runs once the row is chosen
   */
  key(event, moved) {
    return this.w.view.key(event, moved);
  }

  // The window's size changed: the rows are drawn for it.
  relayout() {
    this.w.view.relayout();
  }

  /**
   * Chooses row `at`.
   * @param {number} at
   */
  choose(at) {
    return this.w.view.choose(at);
  }

  /**
   * Shows the entry at row `at` in its section, at its line.
   * @param {number} at
   */
  async go(at) {
    const e = this.w.view.entryAt(at);
    if (!e) return;
    await this.w.selection.selectLine(e.section - 1, e.line, e.offset);
  }
}
