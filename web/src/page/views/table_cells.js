// @ts-check
// A table's records as the Table view shows them: a row of cells, flags as
// named badges and a value's first line; and the record chosen, whole.
import {appendSafe} from '../dom/dom.js';
import {COLUMN_KINDS} from '../../shared/engine_constants.js';

// The engine's ColumnKind for the flags, and each kind's name.
const FLAGS = COLUMN_KINDS.indexOf('flags');
const KINDS = COLUMN_KINDS;
// The kinds' labels, for the header.
const LABELS = ['#', 'Flags', 'Verb', 'Target', 'Comment', 'Note'];
// The characters of a value that the record chosen shows at most: the text
// view has the rest.
const ENTRY_TEXT = 100000;

/**
 * @typedef {import('../../shared/record_types.js').TableRow} TableRow
 * @typedef {import('../../shared/record_types.js').TablesHead['tables'][number]['columns']} Columns
 */

/**
 * A column's name, as its header and the record chosen show it.
 * @param {Columns[number]} c
 */
export function columnLabel(c) {
  return LABELS[c.kind] ?? (c.key === '' ? '(text)' : c.key);
}

/**
 * The row of record `r`, row `at` of those that pass: a cell for each
 * column, the flags by the names that `names` gives them.
 * @param {TableRow} r
 * @param {number} at
 * @param {Columns} columns
 * @param {Map<string, string>} names
 */
export function tableRow(r, at, columns, names) {
  const row = document.createElement('div');
  row.className = 'table-row';
  row.dataset.at = String(at);
  row.id = 'table-row-' + at;
  row.setAttribute('role', 'row');
  columns.forEach((c, j) => {
    const cell = document.createElement('span');
    cell.className = 'cell ' + (KINDS[c.kind] ?? 'field');
    cell.setAttribute('role', 'gridcell');
    if (c.kind === FLAGS) {
      for (const f of r.flags) {
        const badge = document.createElement('span');
        badge.className = 'badge';
        badge.title = 'Flag ' + f;
        appendSafe(badge, names.get(f) ?? f);
        cell.append(badge);
      }
    } else {
      const [first, ...more] = (r.cells[j] ?? '').split('\n');
      appendSafe(cell, first);
      if (more.length > 0) {
        const mark = document.createElement('span');
        mark.className = 'more';
        mark.textContent = ' \u2026';
        mark.title = more.length + ' more line' + (more.length > 1 ? 's' : '') +
          '; the record chosen is shown whole below';
        cell.append(mark);
      }
    }
    row.append(cell);
  });
  return row;
}

/**
 * Draws record `r` whole into `entry`: its line, then each cell that holds
 * something on lines of its own, its every line, however long.
 * @param {HTMLElement} entry
 * @param {TableRow} r
 * @param {Columns} columns
 * @param {Map<string, string>} names
 */
export function drawRecord(entry, r, columns, names) {
  entry.replaceChildren();
  const place = document.createElement('div');
  place.className = 'place';
  place.textContent = 'Line ' + r.line.toLocaleString();
  entry.append(place);
  columns.forEach((c, j) => {
    const text = c.kind === FLAGS ? [...r.flags].map((f) => names.get(f) ?? f).join(', ') : r.cells[j] ?? '';
    if (text === '') return;
    const line = document.createElement('div');
    const key = document.createElement('span');
    key.className = 'place';
    appendSafe(key, columnLabel(c) + ': ');
    line.append(key);
    // Each of its lines on a line of its own.
    (text.length > ENTRY_TEXT ? text.slice(0, ENTRY_TEXT) : text).split('\n').forEach((part, k) => {
      if (k > 0) line.append('\n');
      appendSafe(line, part);
    });
    if (text.length > ENTRY_TEXT) {
      line.append(' (' + (text.length - ENTRY_TEXT).toLocaleString() + ' more characters in the text)');
    }
    entry.append(line);
  });
}
