// @ts-check
// The line under the content's bar that says how a save or a copy went,
// its one owner.
import {element} from '../dom/dom.js';

export class Status {
  constructor() {
    this.el = element('save-status');
  }

  /**
   * @param {string} message "" to clear it
   * @param {boolean} [isError]
   */
  say(message, isError = false) {
    this.el.hidden = message === '';
    this.el.textContent = message;
    this.el.classList.toggle('error', isError);
  }
}
