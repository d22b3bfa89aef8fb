// The rows of a content: lines, slices of long lines, line numbers, and the
// row that holds an offset; and the same index grown in slices, by the SIMD
// kernel and without it.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {Bytes} from '../../web/src/shared/bytes.js';
import {RowIndex} from '../../web/src/worker/row_index.js';
import {searchKernel} from '../../web/src/worker/search_kernel.js';
import {seeded} from './plain_search.mjs';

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

describe('RowIndex grown in slices', () => {
  const root = new URL('../../', import.meta.url).pathname;
  const kernelPath = process.env.RIFCAT_KERNEL || `${root}build-web/search_kernel.wasm`;
  const memory = new WebAssembly.Memory({initial: 64});
  const kernel = searchKernel(new WebAssembly.Module(readFileSync(kernelPath)), memory);
  const at = 13;  // the content at an odd place, as content lies anywhere
  const stateAt = 1 << 21;
  const outAt = stateAt + 64;

  // The kernel's RowScan over `bytes`, put in the memory, writing at most
  // `cap` checkpoints a call.
  function kernelScan(bytes, width, cap) {
    new Uint8Array(memory.buffer).set(bytes, at);
    return (state, budget) => {
      const words = new Uint32Array(memory.buffer, stateAt, 5);
      words.set([state.p, state.line, state.rows, state.continued ? 1 : 0, state.lastLine]);
      // The kernel is given the content's own place: its offsets are
      // relative to it.
      const written = kernel.rows(at, bytes.length, width, stateAt, budget, outAt, cap);
      [state.p, state.line, state.rows] = [words[0], words[1], words[2]];
      state.continued = words[3] === 1;
      state.lastLine = words[4];
      return new Uint32Array(memory.buffer, outAt, 3 * written).slice();
    };
  }

  const random = seeded(7);
  const line = (n) => Array.from({length: n}, (_, k) => String.fromCharCode(97 + (k % 26))).join('');
  const many = Array.from({length: 700}, () => line(random() < 0.05 ? Math.floor(random() * 5000) :
    Math.floor(random() * 120))).join('\n');
  const texts = [
    ['empty', ''],
    ['one line feed', '\n'],
    ['line feeds only', '\n\n\n\n'],
    ['no line feed', 'abcdefghij'],
    ['short lines', 'a\nbb\nccc\n'],
    ['CR LF', 'one\r\ntwo\r\n\r\nthree'],
    ['lines of every length about the widths', Array.from({length: 140}, (_, n) => line(n)).join('\n')],
    ['700 lines, some long, ending with a line feed', many + '\n'],
    ['700 lines, the last without one', many],
  ];
  const widths = [1, 2, 3, 16, 17, 64, 4096];
  const same = (grown, whole, why) => {
    for (const field of ['rows', 'lastLine', 'offsets', 'lines', 'continued']) {
      assert.deepEqual(grown[field], whole[field], `${why}: ${field}`);
    }
    assert.ok(grown.complete, why);
  };

  for (const [name, text] of texts) {
    test(name, () => {
      const bytes = encoder.encode(text);
      for (const width of widths) {
        const whole = new RowIndex(new Bytes(bytes), width);
        whole.build();
        for (const budget of [1, 2, 7, 100, 5000, Infinity]) {
          for (const [way, scan] of [['js', null], ['kernel', kernelScan(bytes, width, 4096)],
            ['kernel, one checkpoint a call', kernelScan(bytes, width, 1)],
            ['kernel, two checkpoints a call', kernelScan(bytes, width, 2)]]) {
            const why = `width ${width}, budget ${budget}, ${way}`;
            const grown = new RowIndex(new Bytes(bytes), width, scan);
            let slices = 0;
            while (!grown.complete) {
              const before = grown.cursor.p;
              grown.grow(budget);
              assert.ok(grown.cursor.p > before, `${why}: no progress`);
              // What is indexed so far is the start of the whole.
              assert.deepEqual(grown.offsets, whole.offsets.slice(0, grown.offsets.length), why);
              assert.ok(grown.rows <= whole.rows && grown.estimatedRows() > grown.rows || grown.complete, why);
              slices++;
            }
            same(grown, whole, why);
            if (budget === 1 && whole.lastLine > 1) assert.ok(slices >= whole.lastLine - 1, why);
          }
        }
      }
    });
  }

  test('rows asked for past the rows indexed are indexed first', () => {
    const bytes = encoder.encode(many);
    const whole = new RowIndex(new Bytes(bytes), 16);
    whole.build();
    const want = [];
    whole.forRows(whole.rows - 3, 3, (...row) => want.push(row));
    const grown = new RowIndex(new Bytes(bytes), 16, kernelScan(bytes, 16, 4096));
    grown.grow(100);
    assert.ok(!grown.complete);
    grown.growToRow(whole.rows - 1, 1000);
    const got = [];
    grown.forRows(whole.rows - 3, 3, (...row) => got.push(row));
    assert.deepEqual(got, want);
    const late = new RowIndex(new Bytes(bytes), 16, kernelScan(bytes, 16, 4096));
    late.grow(100);
    late.growToOffset(bytes.length - 1, 1000);
    assert.equal(late.rowOf(bytes.length - 1), whole.rowOf(bytes.length - 1));
  });
});
