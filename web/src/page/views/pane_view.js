// @ts-check
// The content pane's one owner: which of the note, the content view and the
// diff view is in sight, and what the note says, drawn from the store. The
// notes for file A and for the comparison as they stand are asked of
// `notes` as it draws.
import {appendSafe, element} from '../dom/dom.js';

/**
 * @typedef {import('../store.js').Shown} Shown
 * @typedef {{file: () => Shown, comparison: () => Shown}} Notes
 */

/**
 * @param {Shown} a
 * @param {Shown | null} b
 */
const same = (a, b) => b !== null && a.kind === b.kind && (a.kind !== 'note' || (b.kind === 'note' &&
  a.error === b.error && a.paragraphs.join('\n') === b.paragraphs.join('\n') &&
  a.lines.join('\n') === b.lines.join('\n')));

export class PaneView {
  /**
   * @param {import('../store.js').Store} store
   * @param {Notes} notes
   */
  constructor(store, notes) {
    this.store = store;
    this.notes = notes;
    this.note = element('note');
    this.view = element('view');
    this.diff = element('diff');
    this.overview = element('overview');
    this.log = element('log');
    this.table = element('table');
    this.recordChanges = element('record-changes');
    // The opening words, as the page has them.
    this.intro = [...this.note.childNodes];
    /** @type {Shown | null} */
    this.drawn = null;
  }

  /** @returns {Shown} what is in sight now */
  shown() {
    const pane = this.store.state.pane;
    if (pane.kind === 'file') return this.notes.file();
    if (pane.kind === 'comparison') return this.notes.comparison();
    return pane;
  }

  draw() {
    const pane = this.shown();
    if (same(pane, this.drawn)) return;
    this.drawn = pane;
    this.note.hidden = pane.kind !== 'note' && pane.kind !== 'intro';
    this.view.hidden = pane.kind !== 'content';
    this.diff.hidden = pane.kind !== 'diff';
    this.overview.hidden = pane.kind !== 'overview';
    this.log.hidden = pane.kind !== 'log';
    this.table.hidden = pane.kind !== 'table';
    // A pair's changes by record go with its diff; they are drawn as it is.
    if (pane.kind !== 'diff') this.recordChanges.hidden = true;
    this.note.classList.toggle('error', pane.kind === 'note' && pane.error);
    if (pane.kind === 'intro') {
      this.note.replaceChildren(...this.intro);
    } else if (pane.kind === 'note') {
      this.note.replaceChildren();
      for (const text of pane.paragraphs) {
        const p = document.createElement('p');
        appendSafe(p, text);
        this.note.append(p);
      }
      for (const text of pane.lines) {
        const p = document.createElement('p');
        p.className = 'line';
        appendSafe(p, text, {lineEnd: true});
        this.note.append(p);
      }
    }
  }
}
