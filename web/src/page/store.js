// @ts-check
// The page's UI state, in one place: what is selected, filtered, toggled
// and shown. The views read it from here as they draw; the controllers
// change it through update(). The files themselves (FileSession), the
// search (Search) and the comparison (CompareSession) keep their own state.

/**
 * @typedef {import('./sections/model.js').Section} Section
 * @typedef {{kind: 'intro'}
 *   | {kind: 'note', paragraphs: string[], lines: string[], error: boolean}
 *   | {kind: 'content'}
 *   | {kind: 'diff'}
 *   | {kind: 'overview'}
 *   | {kind: 'log'}
 *   | {kind: 'table'}} Shown
 *   what the content pane shows: the opening words, a note (its
 *   paragraphs, then lines of file text drawn as such), the content
 *   view, the diff view, the file's overview, its log, or the records of
 *   the section shown as a table
 * @typedef {Shown | {kind: 'file'} | {kind: 'comparison'}} Pane
 *   or the note for file A, or for the comparison, as they stand
 * @typedef {{section: Section | null, text: string}} Title
 *   the content's title: the section's name, then `text`
 * @typedef {'diff' | 'a' | 'b'} SideName
 * @typedef {{
 *   selected: number,     // the index of file A's section shown, or -1
 *   line: number,         // the line of it gone to, from 1, or 0
 *   filter: string,       // the filter box's text
 *   wrap: boolean,        // long lines wrapped
 *   side: SideName,       // while comparing: what is shown of the row
 *   row: number,          // while comparing: the row shown, or -1
 *   onlyDiffers: boolean, // while comparing: the rows that are the same hidden
 *   pane: Pane,
 *   title: Title,
 *   shown: Section | null, // the section whose content Copy, Save and Hex act on
 *   shownSide: 'a' | 'b',  // and the file it is in, which the content view draws from
 *   searchIn: 'a' | 'b',   // the file whose search the bar shows
 *   overview: import('./views/overview_view.js').Overview,  // file A's story, as told so far
 *   outline: Outline | null, // the menus of the export shown
 *   records: SectionRecords | null, // the records of the section shown
 *   tableForms: string[],  // the forms of records shown as a table when a section is chosen
 * }} UiState
 * @typedef {{section: Section, form: string, value: import('../shared/record_types.js').TablesHead | null,
 *            read: {read: number, size: number} | null, failure: string | null}} SectionRecords
 *   the records of a section: their form, told from its start, and once
 *   read (which they are when asked for), their tables, which the engine
 *   that keeps it keeps; how far the reading is meanwhile, or why it failed
 * @typedef {{section: Section, items: import('../shared/story_types.js').OutlineItem[]}} Outline
 */

/**
 * @param {string[]} paragraphs
 * @returns {Shown}
 */
export const note = (paragraphs, {lines = /** @type {string[]} */ ([]), error = false} = {}) =>
  ({kind: 'note', paragraphs, lines, error});

export class Store {
  constructor() {
    /** @type {UiState} */
    this.state = {selected: -1, line: 0, filter: '', wrap: false, side: 'diff', row: -1, onlyDiffers: true,
      pane: {kind: 'file'}, title: {section: null, text: ''}, shown: null, shownSide: 'a',
      searchIn: 'a', overview: {state: 'none'}, outline: null, records: null, tableForms: []};
  }

  /** @param {Partial<UiState>} patch */
  update(patch) {
    this.state = {...this.state, ...patch};
  }
}
