// @ts-check
// The address's fragment: it names the section shown, by its position
// (names repeat and need not be text), the line gone to in it, and the
// search, as #s=<position>&l=<line>&q=<query>; while two files are compared, the row of the
// comparison and the side shown in place of the section, as
// #c=<row>&v=<diff|a|b>&q=<query>; the log and its filters as
// #log&sev=<severities>&topic=<topics>&text=<text>&from=<time>&to=<time>&m=<message>&e=<row>,
// with &g when it is grouped by message;
// and nothing for the overview. A new section makes a new history entry,
// so that Back and Forward move between the sections viewed; the search
// only replaces the entry.

/**
 * @typedef {'diff' | 'a' | 'b'} LinkSide
 * @typedef {{severities: string[] | null, topics: string, text: string, from: string, to: string,
 *            shape?: string, grouped?: boolean, chosen?: number}} LogLink
 *   the log's filters: `severities` null for all; `shape` a message's
 *   shape, or "" for any; `grouped` when it is shown grouped by message;
 *   `chosen` the row chosen among those they leave, from 0
 * @typedef {{position: number, query: string, row: number, side: LinkSide, log?: LogLink | null,
 *            line?: number}} Link
 *   `row` from 1, or 0 when no comparison is shown; `log` when the log is;
 *   `line` the line of the section gone to, from 1, or 0 for none
 */

/** @param {string | null} text */
const countOf = (text) => {
  const n = Number(text);
  return Number.isInteger(n) && n > 0 ? n : 0;
};

/**
 * @param {string} hash the fragment, with its "#"
 * @returns {Link}
 */
export function parseLink(hash) {
  const params = new URLSearchParams(hash.slice(1));
  const side = params.get('v');
  const sev = params.get('sev');
  const position = countOf(params.get('s'));
  return {
    position,
    line: position > 0 ? countOf(params.get('l')) : 0,
    query: params.get('q') || '',
    row: countOf(params.get('c')),
    side: side === 'a' || side === 'b' ? side : 'diff',
    log: params.has('log') ? {severities: sev === null ? null : sev.split(',').filter(Boolean),
      topics: params.get('topic') || '', text: params.get('text') || '', from: params.get('from') || '',
      to: params.get('to') || '', shape: params.get('m') || '', grouped: params.has('g'),
      chosen: countOf(params.get('e')) - 1} : null,
  };
}

/**
 * What `link` names, in words ("section 3, with a search for "ether""), or
 * null when it names nothing but the overview.
 * @param {Link} link
 * @returns {string | null}
 */
export function linkPlace({position, query, row, side, log = null, line = 0}) {
  const sides = {diff: 'its diff', a: 'file A', b: 'file B'};
  const place = row > 0 ? 'row ' + row + ' of a comparison (' + sides[side] + ')' :
    position > 0 ? 'section ' + position + (line > 0 ? ', line ' + line : '') : log ? (log.grouped ? 'the log grouped by message' : 'the log') : null;
  const search = query === '' ? null : 'a search for \u201C' + query + '\u201D';
  if (place && search) return place + ', with ' + search;
  return place ?? search;
}

/**
 * The fragment for `link`, or "" for none.
 * @param {Link} link
 */
export function formatLink({position, query, row, side, log = null, line = 0}) {
  const params = new URLSearchParams();
  if (row > 0) {
    params.set('c', String(row));
    params.set('v', side);
  } else if (position > 0) {
    params.set('s', String(position));
    if (line > 0) params.set('l', String(line));
  } else if (log) {
    params.set('log', '');
    if (log.severities) params.set('sev', log.severities.join(','));
    for (const [key, value] of /** @type {const} */ ([['topic', log.topics], ['text', log.text],
      ['from', log.from], ['to', log.to], ['m', log.shape ?? '']])) {
      if (value !== '') params.set(key, value);
    }
    if (log.grouped) params.set('g', '');
    if ((log.chosen ?? -1) >= 0) params.set('e', String(/** @type {number} */ (log.chosen) + 1));
  }
  if (query !== '') params.set('q', query);
  const text = params.toString().replace(/^log=(&|$)/, 'log$1').replace(/&g=(&|$)/, '&g$1');
  return text === '' ? '' : '#' + text;
}

/**
 * Records `link` in the history: a new entry or in place of the current.
 * @param {Link} link
 * @param {boolean} newEntry
 */
export function writeLink(link, newEntry) {
  const hash = formatLink(link);
  if (hash === location.hash) return;
  const url = hash === '' ? location.pathname + location.search : hash;
  // Browsers refuse history calls that come too fast (a key held down); the
  // link then lags, and nothing else is the worse for it.
  try {
    if (newEntry) history.pushState(null, '', url);
    else history.replaceState(null, '', url);
  } catch {
    // Not recorded this time.
  }
}

export function readLink() {
  return parseLink(location.hash);
}

/**
 * A page opened at a place in a file (a link kept, or Forward after the
 * page was left): the file went with the page that held it, and the start
 * says so; the place is gone to once the file is opened again.
 * @param {Link | null} pending the place the page was opened at
 */
export function sayPlaceToCome(pending) {
  const named = pending && linkPlace(pending);
  if (!named) return;
  const said = document.getElementById('intro-link');
  if (!said) return;
  said.textContent = 'This address names ' + named + ' of a file that this page no longer holds: a page ' +
    'forgets its file when it is left or reloaded. Open the file again to go there.';
  said.hidden = false;
}
