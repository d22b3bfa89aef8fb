// @ts-check
// The log's text as its rows and the entry chosen show it: an entry's row,
// its time, and a message with what the text filter found marked; and the
// row chosen, of the entries or of the groups, brought whole into sight
// above what is shown of it below them.
import {appendSafe} from '../dom/dom.js';
import {gridRow, ROW_HEIGHT, scrollGeometry} from './lazy_rows.js';
import {SEVERITY_MARK} from './overview_view.js';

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
 * @param {import('../story/story.js').Row} e
 */
export function timeOf(e) {
  return e.time ? e.time.replace('T', ' ') : 'no time';
}

/**
 * Scrolls `scroller`, which holds `total` rows of `rowHeight` drawn lazily,
 * so that row `at` is whole in the height it shows as laid out now, in its
 * middle when it was not; whether it moved.
 * @param {HTMLElement} scroller
 * @param {number} at
 * @param {number} total
 * @param {number} [rowHeight]
 */
export function bringIntoSight(scroller, at, total, rowHeight = ROW_HEIGHT) {
  const {visible, scale} = scrollGeometry(scroller, total, rowHeight);
  // Where the row is drawn, from the top of what is in sight.
  const y = at * rowHeight - scroller.scrollTop * scale;
  if (y >= 0 && y + rowHeight <= visible) return false;
  const was = scroller.scrollTop;
  scroller.scrollTop = Math.max(0, (at * rowHeight + (rowHeight - visible) / 2) / scale);
  return scroller.scrollTop !== was;
}

/**
 * The row of entry `e`, row `at` of those that pass: its time (as inferred,
 * and as written on hover), its severity's mark and name, its topics, each
 * a button that filters by it, every line of its message, each line's end
 * a visible mark, so that what the text filter found is in the row, and
 * its section's name and line.
 * @param {import('../story/story.js').Row} e
 * @param {number} at
 * @param {string} section the name of its section, as the list shows it
 * @param {{current: boolean, firstUntimed: boolean}} is whether it is the
 *   row chosen, and the first with no time
 */
export function logRow(e, at, section, is) {
  const {row, cell} = gridRow('log-row ' + e.severity + (is.current ? ' current' : '') +
      (is.firstUntimed ? ' first-untimed' : ''), 'log-row-', at);
  const time = timeOf(e);
  const when = cell('when', '');
  // The year apart, for a narrow window to leave out.
  const year = /^\d{4}-/.test(time) ? document.createElement('span') : null;
  if (year) {
    year.className = 'year';
    year.textContent = time.slice(0, 5);
  }
  when.append(...(year ? [year, time.slice(5)] : [time]));
  when.title = 'As written: ' + e.written;
  cell('sev', SEVERITY_MARK[/** @type {keyof typeof SEVERITY_MARK} */ (e.severity)] + ' ' + e.severity);
  const topics = cell('topics', '');
  e.topics.forEach((t, i) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'topic';
    b.dataset.topic = t;
    b.title = 'Only entries with the topic ' + t;
    b.textContent = t;
    if (i > 0) topics.append(',');
    topics.append(b);
  });
  const lines = e.message.split('\n');
  const message = cell('message', '');
  if (lines.length > 1) {
    const more = document.createElement('span');
    more.className = 'more';
    more.textContent = '+' + (lines.length - 1) + ' ';
    more.title = (lines.length - 1) + ' more line' + (lines.length > 2 ? 's' : '') + '; the entry chosen is shown whole below';
    message.append(more);
  }
  lines.forEach((text, i) => {
    if (i > 0) {
      const nl = document.createElement('span');
      nl.className = 'nl';
      nl.textContent = ' \u23CE ';
      message.append(nl);
    }
    appendSafe(message, text);
  });
  // The place: a long name is cut, its line never.
  const place = cell('section', '');
  const name = document.createElement('span');
  name.className = 'section-name';
  appendSafe(name, section);
  const line = document.createElement('span');
  line.className = 'section-line';
  line.textContent = ':' + e.line;
  place.append(name, line);
  return row;
}
