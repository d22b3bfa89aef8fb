// @ts-check
// What the views drawn lazily share: rows of one height in a scrolled
// element whose height browsers cap, and drawings that wait for the
// engines' answers.
import {appendSafe} from '../dom/dom.js';
import {isAbort} from '../engines/engine_requests.js';

export const ROW_HEIGHT = 18;
// Browsers cap an element's height (Firefox near 17.9 million pixels);
// taller content is scrolled in proportion.
const MAX_SCROLL_HEIGHT = 8e6;

/**
 * Row `at` of a grid's rows (`role` row, its id `prefix` and `at`), of
 * class `className`, and the way to add its cells: `cell(className, text)`
 * appends a cell holding `text` as text, a control or bidirectional
 * character drawn as a mark, and gives it.
 * @param {string} className
 * @param {string} prefix
 * @param {number} at
 */
export function gridRow(className, prefix, at) {
  const row = document.createElement('div');
  row.className = className;
  row.dataset.at = String(at);
  row.id = prefix + at;
  row.setAttribute('role', 'row');
  row.setAttribute('aria-rowindex', String(at + 1));
  /**
   * @param {string} cellClass
   * @param {string} text
   */
  const cell = (cellClass, text) => {
    const c = document.createElement('span');
    c.className = 'cell ' + cellClass;
    c.setAttribute('role', 'gridcell');
    appendSafe(c, text);
    row.append(c);
    return c;
  };
  return {row, cell};
}

/**
 * The height of the rows of `el`: ROW_HEIGHT, or what its style says in
 * --row-height (a narrow window gives the log's rows more than one line).
 * @param {HTMLElement} el
 */
export function rowHeightOf(el) {
  const height = parseFloat(getComputedStyle(el).getPropertyValue('--row-height'));
  return height > 0 ? height : ROW_HEIGHT;
}

/**
 * The geometry of `rows` rows of `rowHeight` in `el`: the height to give
 * its spacer, the height in sight, and `scale`, the virtual pixels a pixel
 * of scrolling stands for.
 * @param {HTMLElement} el
 * @param {number} rows
 * @param {number} [rowHeight]
 */
export function scrollGeometry(el, rows, rowHeight = ROW_HEIGHT) {
  const fullHeight = rows * rowHeight;
  const height = Math.min(fullHeight, MAX_SCROLL_HEIGHT);
  const visible = el.clientHeight;
  const scale = fullHeight > height ? (fullHeight - visible) / Math.max(1, height - visible) : 1;
  return {el, height, visible, scale};
}

/**
 * Sizes `spacer` for `rows` rows of `rowHeight` in `el`, and gives the rows
 * in sight: the first, how many (one more each side), and where to place
 * them.
 * @param {HTMLElement} el
 * @param {HTMLElement} spacer
 * @param {number} rows
 * @param {number} [rowHeight]
 */
export function rowsInSight(el, spacer, rows, rowHeight = ROW_HEIGHT) {
  const {height, visible, scale} = scrollGeometry(el, rows, rowHeight);
  spacer.style.height = height + 'px';
  const scrollTop = el.scrollTop;
  const virtualTop = scrollTop * scale;
  const first = Math.floor(virtualTop / rowHeight);
  const top = scrollTop - (virtualTop - first * rowHeight);
  return {first, count: Math.ceil(visible / rowHeight) + 2, top};
}

/**
 * The keys of a list of rows to choose from, in `el`: the arrows and the
 * page keys move the row chosen, Home and End go to the ends, Enter opens
 * it. Whether `event` was one of them (its default then prevented).
 * @param {KeyboardEvent} event
 * @param {HTMLElement} el
 * @param {{current: number, total: number, choose: (at: number) => unknown,
 *          open: (at: number) => unknown, rowHeight?: number,
 *          stays?: (later: boolean) => unknown}} rows `current` -1 for none;
 *   `rowHeight` that of the rows, ROW_HEIGHT if not given; `stays`, where
 *   given, is told of a key that goes on past the last row (`later`) or the
 *   first, and the row chosen stays
 */
export function listKey(event, el, {current, total, choose, open, rowHeight = ROW_HEIGHT, stays}) {
  const page = Math.max(1, Math.floor(el.clientHeight / rowHeight) - 2);
  /** @type {Record<string, number>} */
  const steps = {ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page};
  const later = ['ArrowDown', 'PageDown', 'End'].includes(event.key);
  const earlier = ['ArrowUp', 'PageUp', 'Home'].includes(event.key);
  if (stays && current >= 0 && ((later && current === total - 1) || (earlier && current === 0))) {
    stays(later);
  } else if (event.key in steps) {
    choose(current < 0 ? 0 : current + steps[event.key]);
  } else if (event.key === 'Home') {
    choose(0);
  } else if (event.key === 'End') {
    choose(total - 1);
  } else if (event.key === 'Enter' && current >= 0) {
    open(current);
  } else {
    return false;
  }
  event.preventDefault();
  event.stopPropagation();
  return true;
}

/**
 * @typedef {{drawing: boolean, again: boolean, drawn: Promise<void>}} Drawing
 *   `drawing` while a drawing waits for its answers, `again` when the view
 *   moved meanwhile, `drawn` once the drawing that runs is done
 */

/**
 * Runs `drawOnce`, and again after it as long as the view moved while it
 * waited; a call while one runs only asks for that. Resolves once drawn;
 * an answer that failed while `state` is still shown goes to `failed`.
 * @param {Drawing} state
 * @param {() => Promise<void>} drawOnce
 * @param {() => boolean} current whether `state` is still the one shown
 * @param {(error: Error) => void} failed
 */
export function drawCoalesced(state, drawOnce, current, failed) {
  if (state.drawing) {
    state.again = true;
    return state.drawn;
  }
  state.drawing = true;
  state.drawn = (async () => {
    try {
      do {
        state.again = false;
        await drawOnce();
      } while (state.again && current());
    } catch (error) {
      // What was shown was closed meanwhile: nothing to draw.
      if (current() && !isAbort(error)) failed(/** @type {Error} */ (error));
    } finally {
      state.drawing = false;
    }
  })();
  return state.drawn;
}

/**
 * Marks the row drawn in `rows` whose `data-at` is `current` as chosen,
 * selected and the active descendant of `scroller`, which keeps the focus;
 * gives it, or null when it is not drawn.
 * @param {HTMLElement} scroller
 * @param {HTMLElement} rows
 * @param {number} current
 * @returns {HTMLElement | null}
 */
export function markChosen(scroller, rows, current) {
  /** @type {HTMLElement | null} */
  let chosen = null;
  for (const row of rows.children) {
    const is = row instanceof HTMLElement && Number(row.dataset.at) === current;
    row.classList.toggle('current', is);
    row.setAttribute('aria-selected', String(is));
    if (is && row instanceof HTMLElement) chosen = row;
  }
  if (chosen) scroller.setAttribute('aria-activedescendant', chosen.id);
  else scroller.removeAttribute('aria-activedescendant');
  return chosen;
}
