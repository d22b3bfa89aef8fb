// The rows of a content: lines, slices of long lines, line numbers, and the
// row that holds an offset.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {Bytes} from '../../web/src/shared/bytes.js';
import {RowIndex} from '../../web/src/worker/row_index.js';

const encoder = new TextEncoder();

const bytesOf = (text) => new Bytes(encoder.encode(text));

function built(text, width) {
  const index = new RowIndex(bytesOf(text), width);
  index.build();
  return index;
}

function rowsOf(index) {
  const rows = [];
  index.forRows(0, index.rows, (start, end, line, continued, cut) =>
    rows.push([start, end, line, continued, cut]));
  return rows;
}

describe('RowIndex', () => {
  const cases = [
    // name, text, width, rows as [start, end, line, continued, cut]
    ['lines', 'ab\ncd\n', 10, [[0, 2, 1, false, false], [3, 5, 2, false, false]]],
    ['a last line without a line feed', 'ab\ncd', 10, [[0, 2, 1, false, false], [3, 5, 2, false, false]]],
    ['empty lines', '\n\nx', 10, [[0, 0, 1, false, false], [1, 1, 2, false, false], [2, 3, 3, false, false]]],
    ['a long line in slices', 'abcdefg\nh', 3,
      [[0, 3, 1, false, true], [3, 6, 1, true, true], [6, 7, 1, true, false], [8, 9, 2, false, false]]],
    ['a line exactly as wide as a row', 'abc\nd', 3, [[0, 3, 1, false, false], [4, 5, 2, false, false]]],
  ];
  for (const [name, text, width, want] of cases) {
    test(name, async () => {
      const index = built(text, width);
      assert.deepEqual(rowsOf(index), want);
      assert.equal(index.rows, want.length);
      assert.equal(index.lastLine, want.at(-1)[2]);
    });
  }

  test('rowOf finds the row of every offset, past many checkpoints', async () => {
    const lines = Array.from({length: 1000}, (_, i) => 'line ' + i);
    const text = lines.join('\n');
    const index = built(text, 4);
    const rows = rowsOf(index);
    for (let offset = 0; offset < text.length; offset += 13) {
      const row = index.rowOf(offset);
      const [start, , , , cut] = rows[row];
      const next = row + 1 < rows.length ? rows[row + 1][0] : text.length;
      assert.ok(start <= offset && offset < next + (cut ? 0 : 1), `offset ${offset}: row ${row}`);
    }
    const some = [];
    index.forRows(130, 3, (start) => some.push(start));
    assert.deepEqual(some, rows.slice(130, 133).map((r) => r[0]));
  });
});

describe('Bytes', () => {
  test('slice and charStart', () => {
    const bytes = bytesOf('aé€b');  // 61 c3a9 e282ac 62
    assert.deepEqual([...bytes.slice(1, 6)], [0xc3, 0xa9, 0xe2, 0x82, 0xac]);
    assert.deepEqual([0, 1, 2, 3, 4, 5, 6].map((p) => bytes.charStart(p)), [0, 1, 1, 3, 3, 3, 6]);
    assert.equal(bytes.indexOfLineFeed(0, bytes.length), -1);
  });
});
