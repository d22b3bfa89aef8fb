// @ts-check
// The section list while two files are compared: a row for each pair of
// matched sections, or for a section in one file only, with its status;
// only the rows in sight are drawn. By default only what differs is listed,
// and the filter box's text narrows the rows by name.
import {appendName} from './section_name.js';
import {appendSafe, element} from './dom.js';
import {lineText} from './model.js';
import {NOT_COMPUTED} from './compare_session.js';
import {markActive, newOption, placeWindow, revealRow} from './list_view.js';
import {lowerBound} from '../shared/sorted.js';

/**
 * @typedef {import('../shared/comparison.js').Row} Row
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
      if (row.note === NOT_COMPUTED) return 'changed: diff not computed (too little in common)';
      if (row.note !== '') return 'changed: ' + row.note;
      return 'changed: +' + row.added.toLocaleString('en') + ' −' + row.removed.toLocaleString('en') + ' lines';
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

export class CompareListView {
  constructor() {
    this.list = element('list');
    this.rows = element('list-rows');
    this.spacer = element('list-spacer');
    /** @type {CompareSession | null} */
    this.session = null;
    this.onlyDiffers = true;
    this.query = '';
    this.selected = -1;  // the row shown, or -1
    /** @type {number[]} the rows listed, ascending */
    this.shown = [];
    this.key = '';  // what `shown` was made for
    /** @type {string[]} each row's name in lower case, made once */
    this.lower = [];
  }

  /** @param {CompareSession | null} session */
  use(session) {
    this.session = session;
    this.selected = -1;
    this.key = '';
    this.lower = [];
    this.list.scrollTop = 0;
  }

  // The rows that pass, brought up to date.
  visible() {
    const session = this.session;
    if (!session) return [];
    const key = session.version + '/' + this.onlyDiffers + '/' + this.query;
    if (key === this.key) return this.shown;
    this.key = key;
    const q = this.query.toLowerCase();
    if (q !== '' && this.lower.length !== session.rows.length) {
      this.lower = session.rows.map((row) => session.nameOf(row).toLowerCase());
    }
    this.shown = [];
    session.rows.forEach((row, k) => {
      if (this.onlyDiffers && row.status === 'same') return;
      if (q !== '' && !this.lower[k].includes(q)) return;
      this.shown.push(k);
    });
    return this.shown;
  }

  /**
   * The row `step` places from the selected one among those listed, or the
   * first or last; -1 when none are listed.
   * @param {number | 'first' | 'last'} step
   */
  neighbour(step) {
    const shown = this.visible();
    if (shown.length === 0) return -1;
    const k = lowerBound(shown, this.selected);
    const here = shown[k] === this.selected ? k : -1;
    let at;
    if (step === 'first') at = 0;
    else if (step === 'last') at = shown.length - 1;
    else if (here < 0) at = step > 0 ? Math.min(k, shown.length - 1) : Math.max(0, k - 1);
    else at = Math.max(0, Math.min(shown.length - 1, here + step));
    return shown[at];
  }

  reveal() {
    const shown = this.visible();
    const k = lowerBound(shown, this.selected);
    if (shown[k] === this.selected) revealRow(this.list, k);
  }

  draw() {
    const session = this.session;
    if (!session) return;
    const shown = this.visible();
    const {first, end} = placeWindow(this.list, this.rows, this.spacer, shown.length);
    const fragment = document.createDocumentFragment();
    for (let k = first; k < end; k++) {
      const index = shown[k];
      const row = session.rows[index];
      const option = newOption('row-' + index, k + 1, shown.length, index === this.selected);
      option.className = 'option compared ' + (row.status || 'pending');
      option.dataset.row = String(index);
      const name = document.createElement('div');
      name.className = 'name';
      const s = session.sectionOf(row, row.a > 0 ? 'a' : 'b');
      if (s) appendName(name, s);
      const detail = document.createElement('div');
      detail.className = 'detail';
      appendSafe(detail, statusText(session, row));
      option.append(name, detail);
      fragment.append(option);
    }
    this.rows.replaceChildren(fragment);
    markActive(this.list, this.selected >= 0 ? 'row-' + this.selected : null);
  }
}
