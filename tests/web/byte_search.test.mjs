// The search of one content against a plain search: hits across piece
// boundaries, short and long patterns, ASCII case folding only, high
// bytes, and hits at either end.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {Bytes} from '../../web/src/shared/bytes.js';
import {ByteSearch} from '../../web/src/worker/byte_search.js';
import {plainSearch, seeded} from './plain_search.mjs';

const encoder = new TextEncoder();


function search(hay, pattern, exact, pieceSize, budget = 1 << 20) {
  const bytes = new Bytes();
  for (let at = 0; at < hay.length; at += pieceSize) bytes.push(hay.subarray(at, at + pieceSize));
  const hits = [];
  const scan = new ByteSearch(bytes, pattern, exact, (offset) => hits.push(offset));
  while (scan.step(budget));
  return hits;
}

const text = (s) => encoder.encode(s);

describe('ByteSearch', () => {
  const cases = [
    // name, content, pattern, exact
    ['one byte', text('a.b.c..'), text('.'), false],
    ['two bytes, overlapping places', text('aaaaa'), text('aa'), false],
    ['at the very start and end', text('info and more info'), text('info'), false],
    ['ASCII case folded', text('Info INFO iNfO'), text('info'), false],
    ['case kept when exact', text('Info INFO info'), text('info'), true],
    ['only ASCII letters fold', text('ÉCOLE école Ecole'), text('école'), false],
    ['bytes of 0x80 and above', new Uint8Array([0xff, 0x80, 0xff, 0x80, 0x00, 0xff, 0x80]),
      new Uint8Array([0xff, 0x80]), true],
    ['a pattern longer than the content', text('abc'), text('abcd'), false],
    ['no hits', text('the quick brown fox'), text('zqxjv'), false],
  ];
  for (const [name, hay, pattern, exact] of cases) {
    test(name, () => {
      const want = plainSearch(hay, pattern, exact);
      for (const pieceSize of [1, 2, 3, 5, 1 << 20]) {
        assert.deepEqual(search(hay, pattern, exact, pieceSize), want, `pieces of ${pieceSize}`);
      }
    });
  }

  test('random content in random pieces and steps agrees with a plain search', () => {
    const random = seeded(12345);
    const alphabet = text('abAB \n\u00e9');
    for (let round = 0; round < 200; round++) {
      const hay = new Uint8Array(random(3000)).map(() => alphabet[random(alphabet.length)]);
      const pattern = new Uint8Array(1 + random(6)).map(() => alphabet[random(alphabet.length)]);
      const exact = random(2) === 0;
      assert.deepEqual(search(hay, pattern, exact, 1 + random(700), 1 + random(500)),
          plainSearch(hay, pattern, exact), `round ${round}`);
    }
  });

  test('a pattern longer than a piece is found across several', () => {
    const hay = text('x'.repeat(10) + 'needle in a haystack' + 'y'.repeat(10));
    assert.deepEqual(search(hay, text('NEEDLE IN A HAYSTACK'), false, 4), [10]);
  });
});
