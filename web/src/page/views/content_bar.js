// @ts-check
// The content's bar, its one owner: the title, and Copy section, Save
// section and Hex, drawn from the store for the section shown.
import {appendName} from '../dom/section_name.js';
import {button, element, input} from '../dom/dom.js';

/** @param {import('../sections/model.js').Section} s */
export const drawable = (s) => s.error === null && s.size !== 0 && !s.notHeld && s.engine >= 0;

export class ContentBar {
  /** @param {import('../store.js').Store} store */
  constructor(store) {
    this.store = store;
    this.title = element('content-title');
    this.copy = button('copy');
    this.save = button('save');
    this.hex = input('hex');
    this.table = input('table-toggle');
    this.tableLabel = element('table-toggle-label');
    this.actions = element('section-actions');
    this.bar = element('content-bar');
    /** @type {import('../store.js').Title | null} */
    this.drawnTitle = null;
  }

  draw() {
    const {title, shown} = this.store.state;
    if (title !== this.drawnTitle) {
      this.drawnTitle = title;
      this.title.replaceChildren();
      if (title.section) appendName(this.title, title.section);
      if (title.text !== '') this.title.append(title.text);
    }
    // Save decodes again a section that is not held; Copy needs it held.
    this.copy.disabled = !shown || shown.error !== null || shown.notHeld || shown.released;
    this.save.disabled = !shown || shown.error !== null;
    this.hex.disabled = !shown || !drawable(shown);
    this.hex.checked = shown !== null && shown.hex === true;
    const {records, pane} = this.store.state;
    // The log and the overview are no section: what acts on one gives way.
    this.actions.hidden = pane.kind === 'log' || pane.kind === 'overview' || pane.kind === 'file';
    // The overview and the opening words have their own headings.
    this.bar.hidden = pane.kind === 'overview' || pane.kind === 'file';
    const tabled = records !== null && records.form !== '' && records.section === shown && shown !== null &&
      (pane.kind === 'content' || pane.kind === 'table');
    this.tableLabel.hidden = !tabled;
    this.table.checked = tabled && pane.kind === 'table';
  }
}
