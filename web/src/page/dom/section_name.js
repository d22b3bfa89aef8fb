// @ts-check
// A section's name as the page draws it: the name made safe, or a
// placeholder in its own style when there is none to draw.
import {appendSafe} from './dom.js';

/** @typedef {import('../sections/model.js').Section} Section */

/**
 * @param {HTMLElement} el
 * @param {Section} s
 */
export function appendName(el, s) {
  if (s.name === null || s.name === '') {
    const placeholder = document.createElement('span');
    placeholder.className = 'placeholder';
    placeholder.textContent = s.name === null ? 'Section ' + s.position + ' (no name)' : '(empty name)';
    el.append(placeholder);
  } else {
    appendSafe(el, s.name);
  }
}
