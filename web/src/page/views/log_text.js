// @ts-check
// The log's text as its rows and the entry chosen show it: an entry's time,
// and a message with what the text filter found marked; and the row chosen,
// of the entries or of the groups, brought whole into sight above what is
// shown of it below them.
import {appendSafe} from '../dom/dom.js';
import {ROW_HEIGHT, scrollGeometry} from './lazy_rows.js';

/**
 * Appends `text` to `parent`, each place that holds `needle` (ASCII letters
 * in either case, as the engines match) marked.
 * @param {HTMLElement} parent
 * @param {string} text
 * @param {string} needle
 */
export function markFound(parent, text, needle) {
  const lower = (/** @type {string} */ t) => t.replace(/[A-Z]/g, (c) => c.toLowerCase());
  const hay = lower(text);
  const want = lower(needle);
  let at = 0;
  for (let k = want === '' ? -1 : hay.indexOf(want); k >= 0; k = hay.indexOf(want, at)) {
    appendSafe(parent, text.slice(at, k));
    const mark = document.createElement('mark');
    appendSafe(mark, text.slice(k, k + want.length));
    parent.append(mark);
    at = k + want.length;
  }
  appendSafe(parent, text.slice(at));
}

/**
 * An entry's time as the log shows it.
 * @param {import('../story/story.js').Row} e
 */
export function timeOf(e) {
  return e.time ? e.time.replace('T', ' ') : 'no time';
}

/**
 * Scrolls `scroller`, which holds `total` rows of `rowHeight` drawn lazily,
 * so that row `at` is whole in the height it shows as laid out now, in its
 * middle when it was not; whether it moved.
 * @param {HTMLElement} scroller
 * @param {number} at
 * @param {number} total
 * @param {number} [rowHeight]
 */
export function bringIntoSight(scroller, at, total, rowHeight = ROW_HEIGHT) {
  const {visible, scale} = scrollGeometry(scroller, total, rowHeight);
  // Where the row is drawn, from the top of what is in sight.
  const y = at * rowHeight - scroller.scrollTop * scale;
  if (y >= 0 && y + rowHeight <= visible) return false;
  const was = scroller.scrollTop;
  scroller.scrollTop = Math.max(0, (at * rowHeight + (rowHeight - visible) / 2) / scale);
  return scroller.scrollTop !== was;
}
