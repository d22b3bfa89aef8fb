// @ts-check
// The page's elements by their ids, typed, and the one way file text goes
// into the page: as text nodes, with the characters that could spoof it
// drawn as marks.
import {markTitle, safeRuns} from './safe_text.js';

/**
 * @template {HTMLElement} T
 * @param {string} id
 * @param {new () => T} type
 * @returns {T}
 */
export function byId(id, type) {
  const el = document.getElementById(id);
  if (!(el instanceof type)) throw new Error('the page lacks #' + id);
  return el;
}

/** @param {string} id */
export const element = (id) => byId(id, HTMLElement);
/** @param {string} id */
export const input = (id) => byId(id, HTMLInputElement);
/** @param {string} id */
export const button = (id) => byId(id, HTMLButtonElement);

/**
 * Appends `text`, taken from a file, to `parent`: plain runs as text, each
 * bidirectional or control character as a highlighted mark.
 * @param {Node} parent
 * @param {string} text
 * @param {{lineEnd?: boolean}} [options]
 */
export function appendSafe(parent, text, options) {
  const runs = safeRuns(text, options);
  if (runs.length === 1 && runs[0].mark === '') {
    parent.appendChild(document.createTextNode(runs[0].text));
    return;
  }
  for (const run of runs) {
    if (run.mark === '') {
      parent.appendChild(document.createTextNode(run.text));
    } else {
      const mark = document.createElement('span');
      mark.className = 'mark ' + run.mark;
      mark.title = markTitle(run.code);
      mark.textContent = run.text;
      parent.appendChild(mark);
    }
  }
}

/**
 * Gives `el` the keys and brings it into sight: in a narrow window, where
 * the page scrolls, its top to the window's top (focus alone leaves a view
 * that is partly in sight where it stands in some browsers).
 * @param {HTMLElement} el
 */
export function takeKeys(el) {
  el.focus({preventScroll: true});
  if (window.matchMedia('(max-width: 700px)').matches) el.scrollIntoView({block: 'start'});
}
