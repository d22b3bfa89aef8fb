// @ts-check
// The Table view, its one owner: the records of the section shown as a
// table (one per menu of an export), which the engine that keeps the
// section reads, filters and sorts; only the rows in sight are asked of it
// and drawn, flags as named badges. Enter or a double click goes to a row's
// line in the text.
import {appendSafe, byId, element, input} from '../dom/dom.js';
import {drawCoalesced, listKey, markChosen, ROW_HEIGHT, rowsInSight, scrollGeometry} from './lazy_rows.js';
import {columnLabel, drawRecord, tableRow} from './table_cells.js';
import {Op} from '../../shared/protocol.js';

/**
 * @typedef {import('../../shared/record_types.js').TablesHead} TablesHead
 * @typedef {import('../../shared/record_types.js').TableRow} TableRow
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {{section: Section, head: TablesHead, names: Map<string, string>, table: number, sort: number,
 *            ascending: boolean, total: number, current: number, first: number, rows: TableRow[],
 *            asked: number} & import('./lazy_rows.js').Drawing} Shown
 *   the section's tables, the one chosen, its sort, how many of its rows
 *   pass the filter, the row chosen, the rows drawn from `first` on, and
 *   the latest choice of rows asked of the engine
 */

export class TableView {
  /**
   * @param {import('../store.js').Store} store
   * @param {{content: import('../engines/engine_content.js').EngineContent,
   *          go: (offset: number, line: number) => void,
   *          back: () => void}} wiring
   *   `content` the engines that keep file A's sections; `go` shows a
   *   record's line in the text, with the focus there; `back` the table
   *   again in its place
   */
  constructor(store, wiring) {
    this.store = store;
    this.w = wiring;
    this.el = element('table');
    this.menu = byId('table-menu', HTMLSelectElement);
    this.filter = input('table-filter');
    this.count = element('table-count');
    this.scroller = element('table-scroll');
    this.head = element('table-head');
    this.spacer = element('table-spacer');
    this.rowsEl = element('table-rows');
    this.entry = element('table-entry');
    /** @type {Shown | null} */
    this.shown = null;
    this.scroller.addEventListener('scroll', () => this.draw());
    this.filter.addEventListener('input', () => this.refilter());
    this.menu.addEventListener('change', () => this.chooseTable(Number(this.menu.value)));
    this.head.addEventListener('click', (event) => {
      const b = event.target instanceof Element ? event.target.closest('button') : null;
      if (b instanceof HTMLElement) this.sortBy(Number(b.dataset.column));
    });
    const rowOf = (/** @type {Event} */ event) => {
      const row = event.target instanceof Element ? event.target.closest('.table-row') : null;
      return row instanceof HTMLElement ? Number(row.dataset.at) : -1;
    };
    // A click chooses a row, a double click shows its line: the line of the
    // row its first click chose. That click may have scrolled the page (see
    // intoWindow), so that the second lands on another row, or on the
    // record chosen below them; it chooses nothing.
    /** Whether the page scrolled for the row that the latest click chose. */
    this.pageMoved = false;
    this.el.addEventListener('mousedown', (event) => {
      if (event.detail < 2) this.pageMoved = false;
    });
    this.rowsEl.addEventListener('click', (event) => {
      const at = rowOf(event);
      if (at >= 0 && event.detail < 2) this.choose(at).then((moved) => { this.pageMoved ||= moved; });
    });
    this.el.addEventListener('dblclick', (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const at = this.shown?.current ?? -1;
      if (at >= 0 && (target?.closest('#table-rows') || (this.pageMoved && target?.closest('#table-entry')))) {
        this.go(at);
      }
    });
    this.scroller.addEventListener('keydown', (event) => this.key(event));
    /** @type {Shown | null} the table a row's line was shown from, while its text is shown */
    this.left = null;
    // Escape on that line gives the table back as it was, its row focused.
    element('view').addEventListener('keydown', (event) => {
      const {pane, records} = this.store.state;
      if (event.key !== 'Escape' || !this.left || this.left !== this.shown || pane.kind !== 'content' ||
          records?.section !== this.left.section) return;
      event.preventDefault();
      this.left = null;
      this.w.back();
      this.scroller.focus();
    });
  }

  // Draws the records of the section shown, when the pane shows them, or
  // how far their reading is until then.
  sync() {
    const {records, shown, pane} = this.store.state;
    if (pane.kind !== 'table' || !records || records.section !== shown) return;
    if (!records.value) {
      if (this.shown) this.filter.value = '';
      this.clear();
      this.menu.hidden = true;
      if (records.failure !== null) {
        this.failed(records.failure);
      } else {
        const share = records.read && records.read.size > 0 ? records.read.read / records.read.size : 0;
        this.count.textContent = 'Reading the records… ' + Math.floor(share * 100) + ' % (Escape stops)';
      }
    } else if (this.shown?.section !== shown || this.shown.head !== records.value) {
      this.show(shown, records.value);
    } else {
      this.draw();
      // Back from a row's line: the table as it was, its row focused.
      if (this.left === this.shown) {
        this.left = null;
        this.scroller.focus();
      }
    }
  }

  /**
   * Shows the tables of `section`.
   * @param {Section} section
   * @param {TablesHead} head
   */
  show(section, head) {
    // Another section's records: its own filter.
    if (this.shown) this.filter.value = '';
    this.shown = {section, head, names: new Map(head.flags), table: 0, sort: -1, ascending: true, total: 0,
      current: -1, first: 0, rows: [], asked: 0, drawing: false, again: false, drawn: Promise.resolve()};
    this.menu.replaceChildren();
    this.menu.hidden = head.form !== 'export';
    head.tables.forEach((t, k) => {
      const option = document.createElement('option');
      option.value = String(k);
      appendSafe(option, (t.name || '(no menu)') + ' (' + t.records.toLocaleString() + ')');
      this.menu.append(option);
    });
    this.chooseTable(0);
  }

  /** @param {number} k */
  chooseTable(k) {
    const shown = this.shown;
    if (!shown || !shown.head.tables[k]) return;
    shown.table = k;
    shown.sort = -1;
    shown.ascending = true;
    this.menu.value = String(k);
    // Each table starts at its left.
    this.scroller.scrollLeft = 0;
    const columns = shown.head.tables[k].columns;
    this.el.style.setProperty('--table-columns', columns.map((c) => c.width + 'ch').join(' '));
    this.el.style.setProperty('--table-width', columns.reduce((sum, c) => sum + c.width, 0) + 'ch');
    this.drawHead(shown);
    this.refilter();
  }

  /** @param {Shown} shown */
  drawHead(shown) {
    this.head.replaceChildren();
    shown.head.tables[shown.table].columns.forEach((c, k) => {
      const cell = document.createElement('span');
      cell.className = 'cell';
      cell.setAttribute('role', 'columnheader');
      if (k === shown.sort) cell.setAttribute('aria-sort', shown.ascending ? 'ascending' : 'descending');
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.column = String(k);
      const label = columnLabel(c);
      b.title = 'Sort by ' + label;
      appendSafe(b, label);
      if (k === shown.sort) b.append(shown.ascending ? ' \u25B2' : ' \u25BC');
      cell.append(b);
      this.head.append(cell);
    });
  }

  /**
   * Sorts by column `k`; again by the same column, the other way; a third
   * time, back in the order of the text.
   * @param {number} k
   */
  sortBy(k) {
    const shown = this.shown;
    if (!shown) return;
    const again = shown.sort === k;
    shown.sort = again && !shown.ascending ? -1 : k;
    shown.ascending = !again;
    this.drawHead(shown);
    this.refilter();
  }

  // Asks the engine for the rows that pass, in their order, and draws them.
  async refilter() {
    const shown = this.shown;
    if (!shown) return;
    const asked = ++shown.asked;
    const {section, table, sort, ascending} = shown;
    let total;
    try {
      total = await this.w.content.of(section, Op.TABLE_ROWS, {table, sort, ascending, filter: this.filter.value});
    } catch (error) {
      if (this.shown === shown && asked === shown.asked) this.failed(/** @type {Error} */ (error).message);
      return;
    }
    if (this.shown !== shown || asked !== shown.asked) return;
    shown.total = total;
    shown.current = -1;
    shown.rows = [];
    this.scroller.scrollTop = 0;
    const of = shown.head.tables[table].records;
    this.count.textContent = (total === of ? '' : total.toLocaleString() + ' of ') +
      (of === 1 ? '1 record' : of.toLocaleString() + ' records');
    await this.draw();
  }

  /** @param {string} message */
  failed(message) {
    this.rowsEl.replaceChildren();
    this.count.textContent = 'The records could not be read: ' + message;
  }

  clear() {
    this.shown = null;
    this.rowsEl.replaceChildren();
    this.head.replaceChildren();
    this.spacer.style.height = '0px';
    this.count.textContent = '';
    this.entry.hidden = true;
    this.scroller.removeAttribute('aria-activedescendant');
  }

  draw() {
    const shown = this.shown;
    if (!shown || this.el.hidden) return Promise.resolve();
    return drawCoalesced(shown, () => this.drawOnce(shown), () => this.shown === shown,
        (error) => this.failed(error.message));
  }

  /** @param {Shown} shown */
  async drawOnce(shown) {
    const asked = shown.asked;
    const {first, count, top} = rowsInSight(this.scroller, this.spacer, shown.total);
    const end = Math.min(shown.total, first + count);
    const rows = first < end ? await this.w.content.of(shown.section, Op.TABLE_CELLS, {first, count: end - first}) : [];
    // Rows of an order asked since are drawn once it is answered.
    if (this.shown !== shown || asked !== shown.asked) return;
    shown.first = first;
    shown.rows = rows;
    const columns = shown.head.tables[shown.table].columns;
    const fragment = document.createDocumentFragment();
    rows.forEach((r, k) => fragment.append(tableRow(r, first + k, columns, shown.names)));
    this.rowsEl.style.transform = 'translateY(' + top + 'px)';
    this.rowsEl.replaceChildren(fragment);
    // The row chosen is the grid's active descendant.
    markChosen(this.scroller, this.rowsEl, shown.current);
    this.drawEntry(shown);
  }

  /**
   * Below the rows, the record chosen, whole: each cell that holds
   * something on lines of its own, its every line, however long.
   * @param {Shown} shown
   */
  drawEntry(shown) {
    if (shown.current < 0) {
      this.entry.hidden = true;
      return;
    }
    const r = shown.rows[shown.current - shown.first];
    if (!r) return;  // out of sight: the one shown stays
    this.entry.hidden = false;
    drawRecord(this.entry, r, shown.head.tables[shown.table].columns, shown.names);
  }

  /**
   * Marks row `at` as chosen and scrolls it into sight, above the record
   * shown whole below the rows, and them into the window; whether the page
   * scrolled for it.
   * @param {number} at
   */
  async choose(at) {
    const shown = this.shown;
    if (!shown || shown.total === 0) return false;
    shown.current = Math.max(0, Math.min(shown.total - 1, at));
    // Whether it had to scroll (the head's row above the rows counted).
    const intoSight = () => {
      const {visible, scale} = scrollGeometry(this.scroller, shown.total);
      const y = shown.current * ROW_HEIGHT / scale;
      if (y >= this.scroller.scrollTop && y + 2 * ROW_HEIGHT <= this.scroller.scrollTop + visible) return false;
      this.scroller.scrollTop = Math.max(0, y - visible / 2);
      return true;
    };
    if (intoSight() || !markChosen(this.scroller, this.rowsEl, shown.current)) {
      await this.draw();
    } else {
      // In sight: the rows stay, so that a double click lands on the row
      // that its first click chose.
      this.drawEntry(shown);
    }
    // The record drawn below takes its height from the rows'.
    if (this.shown === shown && intoSight()) await this.draw();
    return this.shown === shown && this.intoWindow();
  }

  /**
   * In a narrow window the page scrolls, the records below the section
   * list: they are brought whole into the window, their bar, their rows
   * and the record chosen below them, as a view that takes the keys is
   * (takeKeys). Whether the page scrolled.
   */
  intoWindow() {
    const box = this.el.getBoundingClientRect();
    if (box.top >= -0.5 && box.bottom <= window.innerHeight + 0.5) return false;
    const was = window.scrollY;
    this.el.scrollIntoView({block: box.height > window.innerHeight ? 'start' : 'end'});
    return window.scrollY !== was;
  }

  /** @param {number} at */
  async go(at) {
    const shown = this.shown;
    if (!shown || at < 0 || at >= shown.total) return;
    const row = shown.rows[at - shown.first] ?? (await this.w.content.of(shown.section, Op.TABLE_CELLS, {first: at, count: 1}))[0];
    if (!row || this.shown !== shown) return;
    this.left = shown;
    this.w.go(row.offset, row.line);
  }

  /** @param {KeyboardEvent} event */
  key(event) {
    const shown = this.shown;
    if (!shown) return;
    listKey(event, this.scroller, {current: shown.current, total: shown.total, choose: (at) => this.choose(at),
      open: (at) => this.choose(at).then(() => this.go(at))});
  }
}
