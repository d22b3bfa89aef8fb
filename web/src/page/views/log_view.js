// @ts-check
// The log, its one owner: every entry of every section of file A in one
// table, merged in time order, with its filters; only the rows in sight
// are drawn, their entries asked of the engines that keep them. Each row
// gives the time (as inferred, and as written), a severity mark besides its
// colour, the topics (each one a filter), the message's first line and the
// section; entries with no time come last and say so.
import {appendSafe, element, input, takeKeys} from '../dom/dom.js';
import {drawCoalesced, listKey, markChosen, ROW_HEIGHT, rowHeightOf, rowsInSight, scrollGeometry} from './lazy_rows.js';
import {label} from '../sections/model.js';
import {SEVERITIES} from '../../shared/protocol.js';
import {bringIntoSight, logRow, markFound, timeOf} from './log_text.js';

/**
 * @typedef {import('../story/story.js').Row} Row
 * @typedef {{matched: Uint32Array, untimed: number, rows: Row[], first: number,
 *            current: number, kept: {at: number, row: Row} | null} & import('./lazy_rows.js').Drawing} Shown
 *   the entries that pass (places in the merged order), how many of them
 *   have no time, the rows drawn from `first` on, the entry chosen, and
 *   the entry chosen last drawn, kept while its row is scrolled away
 */

export class LogView {
  /**
   * @param {{model: import('../sections/model.js').Model,
   *          rows: (places: Uint32Array) => Promise<Row[]>,
   *          groups: () => import('./groups_view.js').GroupsView}} wiring
   *   `rows` asks the engines for the entries at places of the merged order;
   *   `groups` shows the log grouped by message
   */
  constructor(wiring) {
    this.w = wiring;
    this.el = element('log');
    this.table = element('log-rows');
    this.spacer = element('log-spacer');
    this.scroller = element('log-scroll');
    this.count = element('log-count');
    this.said = element('log-said');
    this.entry = element('log-entry');
    this.groupsScroller = element('groups-scroll');
    /** @type {Shown | null} */
    this.shown = null;
    // Only the entries whose message has this shape, or any ("").
    this.shape = '';
    // Whether the log is shown grouped by message.
    this.grouped = false;
    // The height of the rows last drawn.
    this.rowHeight = ROW_HEIGHT;
    this.scroller.addEventListener('scroll', () => this.draw());
  }

  // The filters, as the fragment writes them.
  /** @returns {import('../navigation/link.js').LogLink} */
  filters() {
    const severities = SEVERITIES.filter((s) => input('log-' + s).checked);
    return {severities: severities.length === SEVERITIES.length ? null : severities,
      topics: input('log-topic').value, text: input('log-text').value, from: input('log-from').value,
      to: input('log-to').value, shape: this.shape, grouped: this.grouped, chosen: this.chosen()};
  }

  // The row chosen, of the entries or of the groups as shown, or -1.
  chosen() {
    return this.grouped ? this.w.groups().chosen() : this.shown?.current ?? -1;
  }

  /**
   * Shows only the entries whose message has `shape`, or any ("").
   * @param {string} shape
   */
  setShape(shape) {
    this.shape = shape;
    const chip = element('log-shape');
    chip.hidden = shape === '';
    const text = element('log-shape-text');
    text.replaceChildren();
    appendSafe(text, 'Only the message \u201C' + shape.replace(/\n/g, ' \u23CE ') + '\u201D');
    text.title = shape;
  }

  /**
   * Shows the log grouped by message, or as its entries.
   * @param {boolean} grouped
   */
  setGrouped(grouped) {
    this.grouped = grouped;
    element('log-as-entries').setAttribute('aria-pressed', String(!grouped));
    element('log-as-groups').setAttribute('aria-pressed', String(grouped));
    this.scroller.hidden = grouped;
    this.groupsScroller.hidden = !grouped;
    element('groups-head').hidden = !grouped;
    // Below the rows, the entry chosen, whole, or the group chosen once the
    // groups are drawn.
    if (grouped) this.entry.hidden = true;
    else this.drawEntry();
  }

  /**
   * What the count beside the filters says.
   * @param {string} text
   */
  setCount(text) {
    this.count.textContent = text;
  }

  /**
   * Puts filters from the fragment in the log's bar.
   * @param {import('../navigation/link.js').LogLink} link
   */
  setFilters(link) {
    for (const s of SEVERITIES) input('log-' + s).checked = !link.severities || link.severities.includes(s);
    input('log-topic').value = link.topics;
    input('log-text').value = link.text;
    input('log-from').value = link.from;
    input('log-to').value = link.to;
    this.setShape(link.shape ?? '');
    this.setGrouped(link.grouped ?? false);
  }

  // The filters as the log's bar has them.
  query() {
    /** @type {import('../story/story.js').Query} */
    const q = {severities: SEVERITIES.filter((s) => input('log-' + s).checked)};
    const topic = input('log-topic').value.trim();
    const text = input('log-text').value;
    if (topic !== '') q.topics = topic.split(/[\s,]+/).filter(Boolean);
    if (text !== '') q.text = text;
    if (this.shape !== '') q.shape = this.shape;
    for (const [key, id] of /** @type {const} */ ([['from', 'log-from'], ['to', 'log-to']])) {
      const v = input(id).value.trim();
      if (v !== '') q[key] = v;
    }
    return q;
  }

  /**
   * Marks the bound that could not be read, or none (`bound` null); the
   * rows shown stay.
   * @param {'from' | 'to' | null} bound
   * @param {string} [message]
   */
  markBound(bound, message = '') {
    for (const id of /** @type {const} */ (['from', 'to'])) {
      const box = input('log-' + id);
      if (id === bound) {
        box.setAttribute('aria-invalid', 'true');
        box.title = message;
      } else {
        box.removeAttribute('aria-invalid');
        box.title = '';
      }
    }
    this.said.textContent = message;
  }

  /**
   * Shows the entries at `matched`, from the top.
   * @param {Uint32Array} matched
   * @param {number} untimed how many of them have no time
   * @param {boolean} [years] whether their times are of more than one year
   */
  async show(matched, untimed, years = false) {
    this.el.classList.toggle('years', years);
    /** @type {Shown} */
    const shown = {matched, untimed, rows: [], first: 0, current: -1, kept: null, drawing: false, again: false,
      drawn: Promise.resolve()};
    this.shown = shown;
    this.scroller.scrollTop = 0;
    this.said.textContent = '';
    const n = matched.length;
    const counted = (n === 1 ? '1 entry' : n.toLocaleString() + ' entries') +
      (untimed > 0 ? '; ' + untimed.toLocaleString() + ' with no time, listed last' : '');
    // The count once its rows are drawn: what it says is what is shown.
    await this.draw();
    if (this.shown === shown) this.count.textContent = counted;
  }

  // Another file: nothing shown.
  clear() {
    this.shown = null;
    this.table.replaceChildren();
    this.markChosen();
    this.spacer.style.height = '0px';
    this.count.textContent = '';
    this.entry.hidden = true;
  }

  /** @param {string} message */
  failed(message) {
    this.shown = null;
    this.table.replaceChildren();
    this.markChosen();
    this.spacer.style.height = '0px';
    this.count.textContent = 'The log could not be read: ' + message;
    this.entry.hidden = true;
  }

  draw() {
    const shown = this.shown;
    if (!shown) return Promise.resolve();
    return drawCoalesced(shown, () => this.drawOnce(shown), () => this.shown === shown,
        (error) => this.failed(error.message));
  }

  /** @param {Shown} shown */
  async drawOnce(shown) {
    const total = shown.matched.length;
    this.rowHeight = rowHeightOf(this.scroller);
    const {first, count, top} = rowsInSight(this.scroller, this.spacer, total, this.rowHeight);
    const end = Math.min(total, first + count);
    const rows = first < end ? await this.w.rows(shown.matched.subarray(first, end)) : [];
    if (this.shown !== shown) return;
    shown.rows = rows;
    shown.first = first;
    const chosen = rows[shown.current - first];
    if (chosen) shown.kept = {at: shown.current, row: chosen};
    const fragment = document.createDocumentFragment();
    const timed = total - shown.untimed;
    rows.forEach((e, k) => fragment.append(logRow(e, first + k, this.sectionOf(e), {
      current: first + k === shown.current, firstUntimed: first + k === timed})));
    this.table.style.transform = 'translateY(' + top + 'px)';
    this.table.replaceChildren(fragment);
    this.scroller.setAttribute('aria-rowcount', String(total));
    this.markChosen();
    this.drawEntry();
  }

  // Marks the row chosen, selected and the active descendant of the rows,
  // which keep the focus; gives it, or null when it is not drawn.
  markChosen() {
    return markChosen(this.scroller, this.table, this.shown?.current ?? -1);
  }

  // The entry chosen, whole, below the rows, with what the text filter
  // found marked; none when no row is chosen.
  drawEntry() {
    const e = this.shown ? this.entryAt(this.shown.current) : null;
    this.entry.hidden = e === null;
    this.entry.replaceChildren();
    if (!e) return;
    const place = document.createElement('div');
    place.className = 'place';
    place.textContent = timeOf(e) + ' \u00B7 ' + e.severity + ' \u00B7 ' + e.topics.join(',') + ' \u00B7 ';
    appendSafe(place, this.sectionOf(e) + ':' + e.line);
    const text = document.createElement('div');
    e.message.split('\n').forEach((line, i) => {
      if (i > 0) text.append('\n');
      markFound(text, line, input('log-text').value);
    });
    this.entry.append(place, text);
  }

  /**
   * The entry at row `at`, if it is drawn or was the one chosen last drawn:
   * the entry chosen stays below the rows while they scroll, and the height
   * it takes from them with it.
   * @param {number} at the row's place among those shown
   */
  entryAt(at) {
    const shown = this.shown;
    if (!shown) return null;
    return shown.rows[at - shown.first] ?? (shown.kept?.at === at ? shown.kept.row : null);
  }

  /**
   * The name of an entry's section, as the list shows it.
   * @param {import('../story/story.js').Row} e
   */
  sectionOf(e) {
    const s = this.w.model.sections[e.section - 1];
    return s ? label(s) : String(e.section);
  }

  /**
   * Says, beside the count, why a key did nothing.
   * @param {string} text
   */
  say(text) {
    this.said.textContent = text;
  }

  /**
   * The arrows and the page keys move the row chosen, Home and End go to
   * the first and the last, as in the table and the groups; at the last
   * (or first) row a key that goes on stays, and says so. Whether `event`
   * was one of them; `moved` runs once the row it chose is drawn.
   * @param {KeyboardEvent} event
   * @param {() => void} moved
   */
  key(event, moved) {
    const shown = this.shown;
    const total = shown ? shown.matched.length : 0;
    if (!shown || total === 0 || event.key === 'Enter' || event.ctrlKey || event.metaKey || event.altKey) return false;
    return listKey(event, this.scroller, {current: shown.current, total,
      choose: (at) => this.choose(Math.max(0, Math.min(total - 1, at))).then(moved), open: () => {},
      rowHeight: rowHeightOf(this.scroller),
      stays: (later) => (this.said.textContent = total === 1 ? 'No other entry' :
        later ? 'No later entry' : 'No earlier entry')});
  }

  // The window's size changed: the rows may be of another height now (a
  // narrow window gives them three lines), so the row chosen is brought back
  // into sight, or the first in sight stays first, and they are drawn again.
  relayout() {
    const shown = this.shown;
    if (!shown || this.scroller.hidden) return;
    const total = shown.matched.length;
    const height = rowHeightOf(this.scroller);
    if (shown.current >= 0) {
      bringIntoSight(this.scroller, shown.current, total, height);
    } else if (height !== this.rowHeight) {
      this.scroller.scrollTop = shown.first * height / scrollGeometry(this.scroller, total, height).scale;
    }
    this.draw();
  }

  // The keys act on the rows from now on.
  focus() {
    takeKeys(this.scroller);
  }

  /**
   * Marks row `at` as chosen and scrolls it into sight, whole, above the
   * entry shown below the rows.
   * @param {number} at
   */
  async choose(at) {
    const shown = this.shown;
    if (!shown || at < 0 || at >= shown.matched.length) return;
    shown.current = at;
    this.said.textContent = '';
    const total = shown.matched.length;
    const height = rowHeightOf(this.scroller);
    if (bringIntoSight(this.scroller, at, total, height)) {
      await this.draw();
    } else if (!this.markChosen()) {
      await this.draw();
    } else {
      // In sight: the rows stay, so that a double click lands on the row
      // that its first click chose.
      this.drawEntry();
    }
    // The entry drawn below the rows takes its height from theirs: the row
    // chosen may now be under it, or left out of the rows drawn meanwhile.
    if (this.shown === shown && shown.current === at &&
        (bringIntoSight(this.scroller, at, total, height) || !this.markChosen())) {
      await this.draw();
    }
  }
}
