// @ts-check
// Which of file A's sections is shown: choosing one puts its name, its
// buttons and its content (or a note in place of it) into the store and
// draws it; what the content view could not draw is put into words.
import {humanSize} from '../dom/format.js';
import {failedNote, sectionNote} from './notes.js';
import {Op} from '../../shared/protocol.js';

/**
 * @typedef {import('../store.js').Store} Store
 * @typedef {import('../files/file_session.js').FileSession} FileSession
 * @typedef {import('./model.js').Section} Section
 */

export class Selection {
  /**
   * @param {{store: Store, file: FileSession, list: import('../views/list_view.js').ListView,
   *          view: import('../views/content_view.js').ContentView, draw: () => void,
   *          remember: () => void, replace: () => void}} wiring
   *   `draw` draws the page from the store at once; `remember` records the
   *   section shown in the history, `replace` in place of the entry shown
   */
  constructor(wiring) {
    this.store = wiring.store;
    this.file = wiring.file;
    this.list = wiring.list;
    this.view = wiring.view;
    this.draw = wiring.draw;
    this.remember = wiring.remember;
    this.replace = wiring.replace;
    /** @type {{section: Section, controller: AbortController} | null} the records being read */
    this.reading = null;
  }

  /**
   * Shows section `i` of file A. Choosing the section shown already does
   * no work again. Resolves once its rows can be drawn.
   * @param {number} i
   * @param {{remember?: boolean}} [options] whether to make a history entry
   */
  select(i, options = {}) {
    const sections = this.file.model.sections;
    if (i < 0 || i >= sections.length) return Promise.resolve(false);
    const s = sections[i];
    if (this.reading && this.reading.section !== s) this.stopReading();
    const records = this.store.state.records;
    this.store.update({selected: i, line: 0, records: records?.section === s ? records : null});
    if (options.remember ?? true) this.remember();
    this.present(s);
    this.list.reveal();
    this.draw();
    // The text is drawn first: what else is asked of its engine waits
    // until it is.
    const shown = this.view.show(s);
    shown.then(() => {
      if (this.store.state.shown !== s) return;
      this.records(s);
      this.outline(s);
    }, () => {});
    return shown;
  }

  /**
   * Shows section `i` at its line `line` (from 1), which starts at byte
   * `offset`, or where the engine says when that is not known (-1); the
   * address names the line once it is shown. A line that cannot be found
   * leaves the section shown from its start.
   * @param {number} i
   * @param {number} line
   * @param {number} [offset]
   * @param {{remember?: boolean}} [options] whether to make a history entry
   */
  async selectLine(i, line, offset = -1, options = {}) {
    const s = this.file.model.sections[i];
    if (!s) return;
    const at = offset >= 0 || s.engine < 0 ? offset : await this.file.content.of(s, Op.LINE_START, {line}).catch(() => -1);
    if (!(await this.select(i, options)) || at < 0 || this.store.state.shown !== s) return;
    await this.view.reveal(at);
    if (this.store.state.shown !== s) return;
    this.store.update({line});
    this.replace();
  }

  /**
   * Tells the form of the records of `s`, so that the Table can be chosen;
   * reads them when its form is one the person last chose to see so.
   * @param {Section} s
   */
  async records(s) {
    if (this.store.state.pane.kind !== 'content') return;
    let records = this.store.state.records;
    if (records?.section !== s) {
      let form = '';
      try {
        form = await this.file.content.of(s, Op.RECORD_FORM, {});
      } catch {
        // No records; the content says what failed, if anything did.
      }
      if (this.store.state.shown !== s || form === '') return;
      records = {section: s, form, value: null, read: null, failure: null};
      this.store.update({records});
    }
    const {pane, tableForms} = this.store.state;
    if (pane.kind === 'content' && tableForms.includes(records.form)) this.showTable(true);
    else this.draw();
  }

  /**
   * Shows the records of the section shown as a table, or its text; the
   * choice holds for the sections of the same form chosen after. The
   * records are read the first time, with how far it is in the table's
   * place meanwhile.
   * @param {boolean} table
   */
  showTable(table) {
    const {records, shown, tableForms} = this.store.state;
    if (!records || records.section !== shown) return;
    const form = records.form;
    this.store.update({pane: {kind: table ? 'table' : 'content'},
      tableForms: table ? [...new Set([...tableForms, form])] : tableForms.filter((f) => f !== form)});
    if (!table) this.stopReading();
    this.draw();
    if (table && !records.value && !records.failure) this.readTables(records.section);
  }

  /**
   * Reads the records of `s` as tables, unless they are being read.
   * @param {Section} s
   */
  async readTables(s) {
    if (this.reading?.section === s) return;
    this.stopReading();
    const controller = new AbortController();
    this.reading = {section: s, controller};
    /** @param {Partial<import('../store.js').SectionRecords>} patch */
    const told = (patch) => {
      const records = this.store.state.records;
      if (controller.signal.aborted || records?.section !== s) return false;
      this.store.update({records: {...records, ...patch}});
      return true;
    };
    try {
      const head = await this.file.content.tableOpen(s, {signal: controller.signal,
        progress: (read, size) => told({read: {read, size}}) && this.draw()});
      if (head.tables.length > 0) {
        told({form: head.form, value: head, read: null});
      } else if (told({form: '', read: null})) {
        // Its start looked like records, and the rest said otherwise.
        this.store.update({pane: {kind: 'content'}});
      }
    } catch (error) {
      told({read: null, failure: /** @type {Error} */ (error).message});
    } finally {
      if (this.reading?.controller === controller) this.reading = null;
    }
    if (!controller.signal.aborted) this.draw();
  }

  // Stops the records being read, if any; asked again, the engine reads on
  // from where it was, unless another section's were read meanwhile.
  stopReading() {
    const reading = this.reading;
    if (!reading) return;
    this.reading = null;
    reading.controller.abort();
    const records = this.store.state.records;
    if (records?.section === reading.section) this.store.update({records: {...records, read: null}});
  }

  /**
   * While the records are read for the Table: back to the text, as it was.
   * @returns {boolean} whether there was a reading to stop
   */
  cancelTable() {
    if (!this.reading || this.store.state.pane.kind !== 'table') return false;
    this.showTable(false);
    return true;
  }

  /**
   * Asks for the outline of `s`, an export or not, for the section shown.
   * @param {Section} s
   */
  async outline(s) {
    if (this.store.state.pane.kind !== 'content') return;
    try {
      const items = await this.file.content.of(s, Op.OUTLINE, {});
      if (this.store.state.shown !== s) return;
      this.store.update({outline: {section: s, items}});
      this.draw();
    } catch {
      // No outline; the content says what failed, if anything did.
    }
  }

  /**
   * Puts section `s` of `side` into the store as the one shown, with its
   * note or its content.
   * @param {Section} s
   * @param {'a' | 'b'} [side]
   * @param {string} [where] the file it is in, in words, while comparing
   */
  present(s, side = 'a', where = '') {
    const {title} = this.store.state;
    const text = s.error === null ? ' — ' + humanSize(s.size || 0) : '';
    this.store.update({
      shown: s,
      shownSide: side,
      title: title.section === s && title.text === text ? title : {section: s, text},
      pane: sectionNote(s, where) ?? {kind: 'content'},
    });
  }

  /**
   * The content view could not draw `s`: it says so in its place.
   * @param {Section} s
   * @param {string} message
   */
  failed(s, message) {
    if (this.store.state.shown !== s) return;
    this.store.update({pane: failedNote(message)});
    this.draw();
  }

  /** @param {number | 'first' | 'last'} step */
  move(step) {
    const i = this.list.neighbour(step);
    if (i >= 0) this.select(i);
  }

  // No section shown: the note for the file stands in the pane.
  clear() {
    this.view.clear();
    this.store.update({selected: -1, shown: null, title: {section: null, text: ''}, pane: {kind: 'file'}});
  }

  // Shows the section shown again, laid out anew (wrap or hex changed).
  again() {
    const s = this.store.state.shown;
    if (s) this.view.show(s);
  }
}
