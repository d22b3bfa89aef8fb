// @ts-check
// The list, its one owner: file A's sections, or while two files are
// compared the comparison's rows. Only the rows in sight are drawn,
// whatever their number, and the filter is applied as sections come.
import {appendName} from '../dom/section_name.js';
import {appendSafe, element} from '../dom/dom.js';
import {humanSize} from '../dom/format.js';
import {lineText} from '../sections/model.js';
import {SectionFilter} from '../sections/section_filter.js';
import {lowerBound} from '../../shared/sorted.js';

export const OPTION_HEIGHT = 40;

/**
 * @typedef {import('../sections/model.js').Model} Model
 * @typedef {import('../store.js').Store} Store
 * @typedef {import('../search/search.js').Search} Search
 * @typedef {{
 *   visible(): number[],
 *   selected(): number,
 *   id(index: number): string,
 *   fill(option: HTMLElement, index: number): void,
 *   nearest: boolean,
 * }} Rows
 *   what the list shows: the indices that pass, ascending, the one
 *   selected (or -1), each one's option id, and its content; a step from
 *   a row that is not shown goes to the nearest one in its direction when
 *   `nearest`, to the first otherwise
 */

/**
 * The row `step` places from `selected` among `shown`, or the first or
 * last; -1 when none are shown.
 * @param {number[]} shown ascending
 * @param {number} selected
 * @param {number | 'first' | 'last'} step
 * @param {boolean} nearest from a row not shown, go to the nearest in the
 *   step's direction, not to the first
 */
export function neighbour(shown, selected, step, nearest) {
  if (shown.length === 0) return -1;
  const k = lowerBound(shown, selected);
  const here = shown[k] === selected ? k : -1;
  let at;
  if (step === 'first') at = 0;
  else if (step === 'last') at = shown.length - 1;
  else if (selected < 0 || (here < 0 && !nearest)) at = 0;
  else if (here < 0) at = step > 0 ? Math.min(k, shown.length - 1) : Math.max(0, k - 1);
  else at = Math.max(0, Math.min(shown.length - 1, here + step));
  return shown[at];
}

// File A's sections that pass the filter box.
export class SectionRows {
  /**
   * @param {Model} model
   * @param {Store} store
   * @param {Search} search its hits are counted on each row
   */
  constructor(model, store, search) {
    this.model = model;
    this.store = store;
    this.search = search;
    this.filter = new SectionFilter();
    this.nearest = false;
  }

  visible() {
    return this.filter.update(this.model.sections, this.store.state.filter);
  }

  selected() {
    return this.store.state.selected;
  }

  /** @param {number} i */
  id(i) {
    return 'option-' + i;
  }

  /**
   * @param {HTMLElement} option
   * @param {number} i
   */
  fill(option, i) {
    const s = this.model.sections[i];
    option.className = 'option' + (s.error !== null ? ' failed' : '');
    option.dataset.index = String(i);
    const name = document.createElement('div');
    name.className = 'name';
    const hits = this.search.pattern ? this.search.countOf(i) : 0;
    if (hits > 0) {
      const badge = document.createElement('span');
      badge.className = 'hits';
      badge.textContent = hits.toLocaleString();
      badge.setAttribute('aria-label', hits + ' hits');
      name.append(badge);
    }
    appendName(name, s);
    const detail = document.createElement('div');
    detail.className = 'detail';
    if (s.error !== null && s.line) appendSafe(detail, lineText(s.line));
    else detail.textContent = humanSize(s.size || 0) + (s.notHeld || s.released ? ', not held' : '');
    option.append(name, detail);
  }
}

export class ListView {
  /** @param {() => Rows} rows what the list shows now */
  constructor(rows) {
    this.rows = rows;
    this.list = element('list');
    this.rowsEl = element('list-rows');
    this.spacer = element('list-spacer');
  }

  // Back to the top, for another file or another kind of rows.
  reset() {
    this.list.scrollTop = 0;
  }

  // How far the list is scrolled, to be given back by scrollTo().
  scrolled() {
    return this.list.scrollTop;
  }

  /** @param {number} top */
  scrollTo(top) {
    this.list.scrollTop = top;
  }

  /**
   * The row `step` places from the selected one among those shown.
   * @param {number | 'first' | 'last'} step
   */
  neighbour(step) {
    const rows = this.rows();
    return neighbour(rows.visible(), rows.selected(), step, rows.nearest);
  }

  // Gives the list the focus, where it is not already, so that the row
  // chosen, its active descendant, is the one a screen reader says.
  focus() {
    if (document.activeElement !== this.list) this.list.focus({preventScroll: true});
  }

  // Scrolls the selected row into sight.
  reveal() {
    const rows = this.rows();
    const shown = rows.visible();
    const k = lowerBound(shown, rows.selected());
    if (shown[k] !== rows.selected()) return;
    const top = k * OPTION_HEIGHT;
    if (top < this.list.scrollTop) this.list.scrollTop = top;
    if (top + OPTION_HEIGHT > this.list.scrollTop + this.list.clientHeight) {
      this.list.scrollTop = top + OPTION_HEIGHT - this.list.clientHeight;
    }
  }

  draw() {
    const rows = this.rows();
    const shown = rows.visible();
    const selected = rows.selected();
    const total = shown.length;
    this.spacer.style.height = total * OPTION_HEIGHT + 'px';
    const first = Math.max(0, Math.floor(this.list.scrollTop / OPTION_HEIGHT) - 2);
    const end = Math.min(total, first + Math.ceil(this.list.clientHeight / OPTION_HEIGHT) + 4);
    this.rowsEl.style.transform = 'translateY(' + first * OPTION_HEIGHT + 'px)';
    const fragment = document.createDocumentFragment();
    for (let k = first; k < end; k++) {
      const index = shown[k];
      const option = document.createElement('div');
      option.setAttribute('role', 'option');
      option.setAttribute('aria-selected', index === selected ? 'true' : 'false');
      option.setAttribute('aria-posinset', String(k + 1));
      option.setAttribute('aria-setsize', String(total));
      option.id = rows.id(index);
      rows.fill(option, index);
      fragment.append(option);
    }
    this.rowsEl.replaceChildren(fragment);
    const active = selected >= 0 ? rows.id(selected) : null;
    if (active !== null && document.getElementById(active)) this.list.setAttribute('aria-activedescendant', active);
    else this.list.removeAttribute('aria-activedescendant');
  }
}
