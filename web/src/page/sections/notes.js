// @ts-check
// What the content pane says where there is no content to draw: for a
// file, and for a section. Plain functions of the model, for the
// controllers to put in the store. The page knows the file format only in
// these words: the note for a file with no sections names its marker lines.
import {limits, lineText} from './model.js';
import {note} from '../store.js';

/**
 * @typedef {import('./model.js').Model} Model
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('../store.js').Shown} Pane
 */

/**
 * The note for file A while no section is chosen.
 * @param {Model} model
 * @returns {Pane}
 */
export function fileNote(model) {
  if (model.state === 'empty') return {kind: 'intro'};
  if (model.state === 'loading') return note(['Decoding ' + model.fileName + '…']);
  /** @type {string[]} */
  const problems = [];
  if (model.stop) problems.push(lineText(model.stop.line));
  if (model.failure) problems.push(model.failure);
  // Only a file read to its end can be said to have no sections.
  if (model.sections.length === 0 && model.state !== 'done') {
    return note([...problems, 'No section had ended in ' + model.fileName + ' when the decoding stopped.'],
        {error: problems.length > 0});
  }
  if (model.sections.length === 0) {
    return note([...problems, 'No sections were found in ' + model.fileName + '. A support ' +
      'file holds its sections between the lines "--BEGIN ROUTEROS SUPOUT SECTION" and ' +
      '"--END ROUTEROS SUPOUT SECTION"; this file has none that end.']);
  }
  // A run given up keeps its list, but not the content (file_session.js).
  if (model.released) {
    problems.push('The sections listed are those decoded before the decoding stopped; their content is no ' +
      'longer held, and Save section decodes one again from the file.');
  }
  // A file decoded to its end tells its story in place of a note.
  if (problems.length === 0 && model.state === 'done') return {kind: 'overview'};
  return note([...problems, 'Select a section in the list.'], {error: problems.length > 0});
}

/**
 * The note for a section whose content cannot be drawn, or null when it
 * can be; `where` names the file in a comparison (" in A").
 * @param {Section} s
 * @param {string} [where]
 * @returns {Pane | null}
 */
export function sectionNote(s, where = '') {
  if (s.error !== null) return note([s.line ? lineText(s.line) : s.error], {error: true});
  if (s.size === 0) return note(['This section is empty' + where + '.']);
  const size = (s.size || 0).toLocaleString();
  if (s.notHeld) {
    return note(['This section holds ' + size + ' bytes' + where + ': more than the page keeps (' +
      limits() + '). Its content was decoded and its checksum matched, but it is not held here. ' +
      'Save section decodes it again from the file.']);
  }
  if (s.released || s.engine < 0) {
    return note(['The decoding of this file did not finish, and the content of this section (' + size +
      ' bytes) is no longer held. Save section decodes it again from the file; open the file ' +
      'again to read it here.'], {error: true});
  }
  return null;
}

/**
 * The note for a section whose content could not be drawn.
 * @param {string} message
 * @returns {Pane}
 */
export function failedNote(message) {
  return note(['This section could not be shown: ' + message], {error: true});
}
