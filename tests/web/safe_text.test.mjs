// Text from a file as it is drawn: bidirectional and control characters
// become visible marks, and nothing else changes.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {safeRuns, safeString} from '../../web/src/page/dom/safe_text.js';

const drawn = (runs) => runs.map((r) => (r.mark ? `[${r.text}]` : r.text)).join('');

describe('safeRuns', () => {
  const cases = [
    ['plain text stays as it is', 'system resource print', {}, 'system resource print'],
    ['a right-to-left override', 'user \u202Enimda\u202C print', {}, 'user [<U+202E>]nimda[<U+202C>] print'],
    ['the isolates', '\u2066a\u2067b\u2068c\u2069', {}, '[<U+2066>]a[<U+2067>]b[<U+2068>]c[<U+2069>]'],
    ['the embeddings and marks', '\u202A\u202B\u202D\u200E\u200F\u061C', {},
      '[<U+202A>][<U+202B>][<U+202D>][<U+200E>][<U+200F>][<U+061C>]'],
    ['C0 controls and DEL by their abbreviations', 'a\u0007b\u001Bc\u0000d\u007F', {}, 'a[<BEL>]b[<ESC>]c[<NUL>]d[<DEL>]'],
    ['a tab stays', 'a\tb', {}, 'a\tb'],
    ['CR and LF inside a name', 'a\r\nb', {}, 'a[<CR>][<LF>]b'],
    ['a CR at a line\'s end stays hidden', 'a line\r', {lineEnd: true}, 'a line'],
    ['a CR elsewhere shows', 'a\rb\r', {lineEnd: true}, 'a[<CR>]b'],
    ['C1 controls and the separators', '\u0085\u009B\u2028\u2029', {},
      '[<U+0085>][<U+009B>][<U+2028>][<U+2029>]'],
    ['letters of right-to-left scripts are text', 'שלום', {}, 'שלום'],
    ['the empty text', '', {}, ''],
  ];
  for (const [name, text, options, want] of cases) {
    test(name, () => assert.equal(drawn(safeRuns(text, options)), want));
  }

  test('marks tell the code and the kind', () => {
    assert.deepEqual(safeRuns('\u202E\u0007').map(({mark, code}) => [mark, code]),
        [['bidi', 0x202E], ['control', 7]]);
    assert.equal(safeString('a\u202Eb'), 'a<U+202E>b');
  });
});
