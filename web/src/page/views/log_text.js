// @ts-check
// The log's text as its rows and the entry chosen show it: an entry's time,
// and a message with what the text filter found marked.
import {appendSafe} from '../dom/dom.js';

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
 * @param {import('../story.js').Row} e
 */
export function timeOf(e) {
  return e.time ? e.time.replace('T', ' ') : 'no time';
}
