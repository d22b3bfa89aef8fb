// @ts-check
// Text from a file, made safe to draw: characters that could make it look
// like something else, or that would vanish, become visible marks. Only the
// drawing changes; the bytes, the search and the filter see the text as it
// is.
//
// - Bidirectional controls (the embeddings, overrides and isolates, U+202A
//   to U+202E and U+2066 to U+2069, and the marks U+200E, U+200F and U+061C)
//   show as "<U+202E>".
// - C0 controls and DEL show as their abbreviations, "<BEL>", "<ESC>",
//   "<CR>", "<LF>" and the like, except the tab; C1 controls (U+0080 to
//   U+009F) and the line and paragraph separators show as "<U+0085>". The
//   abbreviations say what the Control Pictures (U+2400 to U+2421) would,
//   and need no font that has those.
// - A carriage return at the very end of a line may stay hidden (`lineEnd`):
//   it is the CR of a CR LF line end.

/** @typedef {{text: string, mark: '' | 'control' | 'bidi', code: number}} Run */

const UNSAFE_ALL = /[\u0000-\u0008\u000A-\u001F\u007F-\u009F\u061C\u200E\u200F\u2028-\u202E\u2066-\u2069]/g;

/** @param {number} code */
const hex = (code) => 'U+' + code.toString(16).toUpperCase().padStart(4, '0');

/** @param {number} code */
function isBidi(code) {
  return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
      code === 0x200E || code === 0x200F || code === 0x061C;
}

/**
 * What a character that is not drawn raw shows as.
 * @param {number} code
 */
export function markFor(code) {
  if (code < 0x20) return '<' + C0[code] + '>';
  if (code === 0x7F) return '<DEL>';
  return '<' + hex(code) + '>';
}

const C0 = ['NUL', 'SOH', 'STX', 'ETX', 'EOT', 'ENQ', 'ACK', 'BEL', 'BS', 'HT', 'LF', 'VT', 'FF',
  'CR', 'SO', 'SI', 'DLE', 'DC1', 'DC2', 'DC3', 'DC4', 'NAK', 'SYN', 'ETB', 'CAN', 'EM', 'SUB',
  'ESC', 'FS', 'GS', 'RS', 'US'];

/**
 * `text` as runs: plain text, and one run for each character drawn as a
 * mark.
 * @param {string} text
 * @param {{lineEnd?: boolean}} [options] whether `text` ends a line
 * @returns {Run[]}
 */
export function safeRuns(text, options = {}) {
  if (options.lineEnd && text.endsWith('\r')) text = text.slice(0, -1);
  /** @type {Run[]} */
  const runs = [];
  let at = 0;
  for (const m of text.matchAll(UNSAFE_ALL)) {
    const k = /** @type {number} */ (m.index);
    if (k > at) runs.push({text: text.slice(at, k), mark: '', code: 0});
    const code = text.charCodeAt(k);
    runs.push({text: markFor(code), mark: isBidi(code) ? 'bidi' : 'control', code});
    at = k + 1;
  }
  if (at < text.length || runs.length === 0) runs.push({text: text.slice(at), mark: '', code: 0});
  return runs;
}

/**
 * `text` with every mark in it, as plain text: for places that take no
 * markup, such as an attribute or the document's title.
 * @param {string} text
 */
export function safeString(text) {
  return safeRuns(text).map((r) => r.text).join('');
}

/** @param {number} code */
export function markTitle(code) {
  return hex(code) + (isBidi(code) ? ', a bidirectional control' : ', a control character');
}
