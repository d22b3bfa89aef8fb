// @ts-check
// The comparison's rows as the list shows them: a row for each pair of
// matched sections, or for a section in one file only, with its status. By
// default only what differs is listed, and the filter box's text narrows
// the rows by name.
import {appendName} from '../dom/section_name.js';
import {appendSafe} from '../dom/dom.js';
import {lineText} from '../sections/model.js';

/**
 * @typedef {import('../../shared/comparison.js').Row} Row
 * @typedef {import('./compare_session.js').CompareSession} CompareSession
 */

/**
 * A row's status in words, as its detail line says it.
 * @param {CompareSession} session
 * @param {Row} row
 */
export function statusText(session, row) {
  switch (row.status) {
    case null:
      return 'comparing…';
    case 'same':
      return 'same';
    case 'changed':
      if (row.why?.kind === 'not-computed') return 'changed: diff not computed (too little in common)';
      if (row.why?.kind === 'binary') return 'changed: binary content differs';
      return 'changed: +' + row.added.toLocaleString() + ' −' + row.removed.toLocaleString() + ' lines';
    case 'not-compared':
      if (row.why?.kind === 'too-large') return 'not compared: too large to hold';
      if (row.why?.kind === 'no-memory') return 'not compared: an engine had not the memory';
      return 'not compared: ' + (row.why?.kind === 'error' ? row.why.message : 'unknown');
    case 'only-a':
      return 'only in A';
    case 'only-b':
      return 'only in B';
    case 'failed': {
      const parts = [];
      for (const side of /** @type {const} */ (['a', 'b'])) {
        const s = session.sectionOf(row, side);
        if (s && s.error !== null) parts.push('failed in ' + side.toUpperCase() + (s.line ? ': ' + lineText(s.line) : ''));
      }
      return parts.join('; ');
    }
  }
}

export class CompareRows {
  /** @param {import('../store.js').Store} store */
  constructor(store) {
    this.store = store;
    /** @type {CompareSession | null} */
    this.session = null;
    /** @type {number[]} the rows listed, ascending */
    this.shown = [];
    this.key = '';  // what `shown` was made for
    /** @type {string[]} each row's name in lower case, made once */
    this.lower = [];
    this.nearest = true;
  }

  /** @param {CompareSession | null} session */
  use(session) {
    this.session = session;
    this.shown = [];
    this.key = '';
    this.lower = [];
  }

  // The rows that pass, brought up to date.
  visible() {
    const session = this.session;
    if (!session) return [];
    const {onlyDiffers, filter} = this.store.state;
    const key = session.version + '/' + onlyDiffers + '/' + filter;
    if (key === this.key) return this.shown;
    this.key = key;
    const q = filter.toLowerCase();
    if (q !== '' && this.lower.length !== session.rows.length) {
      this.lower = session.rows.map((row) => session.nameOf(row).toLowerCase());
    }
    this.shown = [];
    session.rows.forEach((row, k) => {
      if (onlyDiffers && row.status === 'same') return;
      if (q !== '' && !this.lower[k].includes(q)) return;
      this.shown.push(k);
    });
    return this.shown;
  }

  selected() {
    return this.store.state.row;
  }

  /** @param {number} index */
  id(index) {
    return 'row-' + index;
  }

  /**
   * @param {HTMLElement} option
   * @param {number} index
   */
  fill(option, index) {
    const session = /** @type {CompareSession} */ (this.session);
    const row = session.rows[index];
    option.className = 'option compared ' + (row.status || 'pending');
    option.dataset.row = String(index);
    const name = document.createElement('div');
    name.className = 'name';
    const s = session.sectionOf(row, row.a > 0 ? 'a' : 'b');
    if (s) appendName(name, s);
    // A name that repeats is told apart by its occurrence, as the rows are
    // matched.
    if (row.occurrence > 1) {
      const nth = document.createElement('span');
      nth.className = 'occurrence';
      nth.textContent = ' #' + row.occurrence;
      name.append(nth);
    }
    const detail = document.createElement('div');
    detail.className = 'detail';
    appendSafe(detail, statusText(session, row));
    option.append(name, detail);
  }
}
