// @ts-check
// The section list: only the rows in sight are drawn, whatever the number
// of sections, and the filter is applied as sections come.
import {appendName} from './section_name.js';
import {appendSafe, element} from './dom.js';
import {humanSize} from './format.js';
import {lineText} from './model.js';
import {SectionFilter} from './section_filter.js';

export const OPTION_HEIGHT = 40;

/**
 * Sizes the list for `total` rows and places the drawn ones: returns the
 * rows in sight, with a few more each side, for the caller to draw.
 * @param {HTMLElement} list
 * @param {HTMLElement} rows
 * @param {HTMLElement} spacer
 * @param {number} total
 */
export function placeWindow(list, rows, spacer, total) {
  spacer.style.height = total * OPTION_HEIGHT + 'px';
  const first = Math.max(0, Math.floor(list.scrollTop / OPTION_HEIGHT) - 2);
  const count = Math.ceil(list.clientHeight / OPTION_HEIGHT) + 4;
  rows.style.transform = 'translateY(' + first * OPTION_HEIGHT + 'px)';
  return {first, end: Math.min(total, first + count)};
}

/**
 * Scrolls row `k` of the list (from 0) into sight.
 * @param {HTMLElement} list
 * @param {number} k
 */
export function revealRow(list, k) {
  const top = k * OPTION_HEIGHT;
  if (top < list.scrollTop) list.scrollTop = top;
  if (top + OPTION_HEIGHT > list.scrollTop + list.clientHeight) {
    list.scrollTop = top + OPTION_HEIGHT - list.clientHeight;
  }
}

/**
 * A row of the list as the listbox's option `id`, at `position` (from 1)
 * of `size`.
 * @param {string} id
 * @param {number} position
 * @param {number} size
 * @param {boolean} selected
 */
export function newOption(id, position, size, selected) {
  const option = document.createElement('div');
  option.setAttribute('role', 'option');
  option.setAttribute('aria-selected', selected ? 'true' : 'false');
  option.setAttribute('aria-posinset', String(position));
  option.setAttribute('aria-setsize', String(size));
  option.id = id;
  return option;
}

/**
 * Points the list's active descendant at option `id` if it is drawn.
 * @param {HTMLElement} list
 * @param {string | null} id
 */
export function markActive(list, id) {
  if (id !== null && document.getElementById(id)) list.setAttribute('aria-activedescendant', id);
  else list.removeAttribute('aria-activedescendant');
}

/**
 * @typedef {import('./model.js').Model} Model
 * @typedef {import('./store.js').Store} Store
 * @typedef {import('./search.js').Search} Search
 */

export class ListView {
  /**
   * @param {Model} model
   * @param {Store} store
   * @param {Search} search
   */
  constructor(model, store, search) {
    this.model = model;
    this.store = store;
    this.search = search;
    this.filter = new SectionFilter();
    this.list = element('list');
    this.rows = element('list-rows');
    this.spacer = element('list-spacer');
  }

  reset() {
    this.filter.reset();
    this.list.scrollTop = 0;
  }

  // The indices of the sections that pass the filter, brought up to date.
  visible() {
    return this.filter.update(this.model.sections, this.store.state.filter);
  }

  /**
   * The index of the section `step` places from the selected one among
   * those that pass the filter, or the first or the last; -1 when none pass.
   * @param {number | 'first' | 'last'} step
   */
  neighbour(step) {
    const shown = this.visible();
    if (shown.length === 0) return -1;
    const k = this.filter.positionOf(this.store.state.selected);
    let at;
    if (step === 'first') at = 0;
    else if (step === 'last') at = shown.length - 1;
    else if (k < 0) at = 0;
    else at = Math.max(0, Math.min(shown.length - 1, k + step));
    return shown[at];
  }

  // Scrolls the selected section into sight.
  reveal() {
    this.visible();
    const k = this.filter.positionOf(this.store.state.selected);
    if (k >= 0) revealRow(this.list, k);
  }

  draw() {
    const shown = this.visible();
    const {sections} = this.model;
    const selected = this.store.state.selected;
    const {first, end} = placeWindow(this.list, this.rows, this.spacer, shown.length);
    const fragment = document.createDocumentFragment();
    for (let k = first; k < end; k++) {
      const i = shown[k];
      const s = sections[i];
      const option = newOption('option-' + i, k + 1, shown.length, i === selected);
      option.className = 'option' + (s.error !== null ? ' failed' : '');
      option.dataset.index = String(i);
      const name = document.createElement('div');
      name.className = 'name';
      const hits = this.search.pattern ? this.search.countOf(i) : 0;
      if (hits > 0) {
        const badge = document.createElement('span');
        badge.className = 'hits';
        badge.textContent = hits.toLocaleString('en');
        badge.setAttribute('aria-label', hits + ' hits');
        name.append(badge);
      }
      appendName(name, s);
      const detail = document.createElement('div');
      detail.className = 'detail';
      if (s.error !== null && s.line) appendSafe(detail, lineText(s.line));
      else detail.textContent = humanSize(s.size || 0) + (s.notHeld ? ', not held' : '');
      option.append(name, detail);
      fragment.append(option);
    }
    this.rows.replaceChildren(fragment);
    markActive(this.list, selected >= 0 ? 'option-' + selected : null);
  }
}
