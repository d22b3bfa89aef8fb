// @ts-check
// The Table view, its one owner: the records of the section shown as a
// table (one per menu of an export), its columns in printed order, sorted
// by any of them and filtered by text, flags drawn as named badges; only
// the rows in sight are drawn. Enter or a double click goes to a row's line.
import {appendSafe, byId, element, input} from '../dom/dom.js';
import {ROW_HEIGHT, rowsInSight, scrollGeometry} from './lazy_rows.js';
import {cellText, rowsOf, tablesOf} from '../records_table.js';

/**
 * @typedef {import('../records_table.js').Table} Table
 * @typedef {import('../../shared/protocol.js').Records} Records
 * @typedef {{records: Records, tables: Table[], table: number, sort: number, ascending: boolean,
 *            rows: Uint32Array, current: number}} Shown
 *   the records shown, the table chosen among them, its sort, the places of
 *   its rows that pass the filter in their order, and the row chosen
 */

export class TableView {
  /**
   * @param {import('../store.js').Store} store
   * @param {{go: (offset: number) => void}} wiring `go` shows a record's line in the text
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
    /** @type {Shown | null} */
    this.shown = null;
    this.scroller.addEventListener('scroll', () => this.draw());
    this.filter.addEventListener('input', () => this.refilter());
    this.menu.addEventListener('change', () => this.chooseTable(Number(this.menu.value)));
    this.head.addEventListener('click', (event) => {
      const b = event.target instanceof Element ? event.target.closest('button') : null;
      if (b instanceof HTMLElement) this.sortBy(Number(b.dataset.column));
    });
    this.rowsEl.addEventListener('click', (event) => {
      const row = event.target instanceof Element ? event.target.closest('.table-row') : null;
      if (row instanceof HTMLElement) this.choose(Number(row.dataset.at));
    });
    this.rowsEl.addEventListener('dblclick', (event) => {
      const row = event.target instanceof Element ? event.target.closest('.table-row') : null;
      if (row instanceof HTMLElement) this.go(Number(row.dataset.at));
    });
    this.scroller.addEventListener('keydown', (event) => this.key(event));
  }

  // Draws the records of the section shown, when the pane shows them.
  sync() {
    const {records, shown, pane} = this.store.state;
    if (pane.kind !== 'table' || !records?.value || records.section !== shown) return;
    this.show(records.value);
    this.draw();
  }

  /**
   * Shows `records`, unless they are shown already.
   * @param {Records} records
   */
  show(records) {
    if (this.shown?.records === records) return;
    const tables = tablesOf(records);
    // Another section's records: its own filter.
    if (this.shown) this.filter.value = '';
    this.shown = {records, tables, table: 0, sort: -1, ascending: true, rows: new Uint32Array(0), current: -1};
    this.menu.replaceChildren();
    this.menu.hidden = records.form !== 'export';
    tables.forEach((t, k) => {
      const option = document.createElement('option');
      option.value = String(k);
      appendSafe(option, (t.name || '(no menu)') + ' (' + t.records.length.toLocaleString() + ')');
      this.menu.append(option);
    });
    this.chooseTable(0);
  }

  /** @param {number} k */
  chooseTable(k) {
    const shown = this.shown;
    if (!shown || !shown.tables[k]) return;
    shown.table = k;
    shown.sort = -1;
    shown.ascending = true;
    this.menu.value = String(k);
    this.layOut(shown);
    this.refilter();
  }

  /**
   * The columns' widths, from the longest of the first thousand values, and
   * the header.
   * @param {Shown} shown
   */
  layOut(shown) {
    const table = shown.tables[shown.table];
    const widths = table.columns.map((c) => {
      // A cell's text, its padding and, for flags, each badge's own.
      let n = c.label.length + 4;
      for (const r of table.records.slice(0, 1000)) {
        const text = cellText(r, c, table.names);
        n = Math.max(n, Math.min(48, text.length + 2 + (c.kind === 'flags' ? 2 * r.flags.length : 0)));
      }
      return n;
    });
    this.el.style.setProperty('--table-columns', widths.map((w) => w + 'ch').join(' '));
    this.el.style.setProperty('--table-width', widths.reduce((sum, w) => sum + w, 0) + 'ch');
    this.drawHead(shown);
  }

  /** @param {Shown} shown */
  drawHead(shown) {
    const table = shown.tables[shown.table];
    this.head.replaceChildren();
    table.columns.forEach((c, k) => {
      const cell = document.createElement('span');
      cell.className = 'cell';
      cell.setAttribute('role', 'columnheader');
      if (k === shown.sort) cell.setAttribute('aria-sort', shown.ascending ? 'ascending' : 'descending');
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.column = String(k);
      b.title = 'Sort by ' + c.label;
      appendSafe(b, c.label);
      if (k === shown.sort) b.append(shown.ascending ? ' \u25B2' : ' \u25BC');
      cell.append(b);
      this.head.append(cell);
    });
  }

  /**
   * Sorts by column `k`; again by the same column, the other way.
   * @param {number} k
   */
  sortBy(k) {
    const shown = this.shown;
    if (!shown) return;
    shown.ascending = shown.sort === k ? !shown.ascending : true;
    shown.sort = k;
    this.drawHead(shown);
    this.refilter();
  }

  refilter() {
    const shown = this.shown;
    if (!shown) return;
    const table = shown.tables[shown.table];
    shown.rows = rowsOf(table, this.filter.value, shown.sort, shown.ascending);
    shown.current = -1;
    this.scroller.scrollTop = 0;
    const n = shown.rows.length;
    const of = table.records.length;
    this.count.textContent = (n === of ? '' : n.toLocaleString() + ' of ') +
      (of === 1 ? '1 record' : of.toLocaleString() + ' records');
    this.draw();
  }

  clear() {
    this.shown = null;
    this.rowsEl.replaceChildren();
    this.head.replaceChildren();
    this.spacer.style.height = '0px';
    this.count.textContent = '';
  }

  draw() {
    const shown = this.shown;
    if (!shown || this.el.hidden) return;
    const table = shown.tables[shown.table];
    const {first, count, top} = rowsInSight(this.scroller, this.spacer, shown.rows.length);
    const end = Math.min(shown.rows.length, first + count);
    const fragment = document.createDocumentFragment();
    for (let at = first; at < end; at++) {
      const r = table.records[shown.rows[at]];
      const row = document.createElement('div');
      row.className = 'table-row' + (at === shown.current ? ' current' : '');
      row.dataset.at = String(at);
      row.setAttribute('role', 'row');
      if (at === shown.current) row.setAttribute('aria-selected', 'true');
      for (const c of table.columns) {
        const cell = document.createElement('span');
        cell.className = 'cell ' + c.kind;
        cell.setAttribute('role', 'cell');
        if (c.kind === 'flags') {
          for (const f of r.flags) {
            const badge = document.createElement('span');
            badge.className = 'badge';
            badge.title = 'Flag ' + f;
            appendSafe(badge, table.names.get(f) ?? f);
            cell.append(badge);
          }
        } else {
          const text = cellText(r, c);
          appendSafe(cell, text.split('\n')[0]);
          if (text.includes('\n')) cell.title = text;
        }
        row.append(cell);
      }
      fragment.append(row);
    }
    this.rowsEl.style.transform = 'translateY(' + top + 'px)';
    this.rowsEl.replaceChildren(fragment);
  }

  /**
   * Marks row `at` as chosen and scrolls it into sight.
   * @param {number} at
   */
  choose(at) {
    const shown = this.shown;
    if (!shown || shown.rows.length === 0) return;
    shown.current = Math.max(0, Math.min(shown.rows.length - 1, at));
    const {visible, scale} = scrollGeometry(this.scroller, shown.rows.length);
    const y = shown.current * ROW_HEIGHT / scale;
    if (y < this.scroller.scrollTop || y + 2 * ROW_HEIGHT > this.scroller.scrollTop + visible) {
      this.scroller.scrollTop = Math.max(0, y - visible / 2);
    }
    this.draw();
  }

  /** @param {number} at */
  go(at) {
    const shown = this.shown;
    const place = shown?.rows[at];
    if (!shown || place === undefined) return;
    this.w.go(shown.tables[shown.table].records[place].offset);
  }

  /** @param {KeyboardEvent} event */
  key(event) {
    const shown = this.shown;
    if (!shown) return;
    const page = Math.max(1, Math.floor(this.scroller.clientHeight / ROW_HEIGHT) - 2);
    /** @type {Record<string, number>} */
    const steps = {ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page};
    if (event.key in steps) {
      this.choose(shown.current < 0 ? 0 : shown.current + steps[event.key]);
    } else if (event.key === 'Home') {
      this.choose(0);
    } else if (event.key === 'End') {
      this.choose(shown.rows.length - 1);
    } else if (event.key === 'Enter' && shown.current >= 0) {
      this.go(shown.current);
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  }
}
