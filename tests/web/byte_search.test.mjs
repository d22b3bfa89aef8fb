// The search of one content against a plain search: hits across the steps'
// boundaries, short and long patterns, ASCII case folding only, high
// bytes, and hits at either end.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {ByteSearch} from '../../web/src/worker/byte_search.js';
import {plainSearch, seeded} from './plain_search.mjs';

const encoder = new TextEncoder();


function search(hay, pattern, exact, budget = 1 << 20) {
  const hits = [];
  const scan = new ByteSearch(hay, pattern, exact, (offset) => hits.push(offset));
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
      for (const budget of [0, 1, 2, 3, 5, 1 << 20]) {
        assert.deepEqual(search(hay, pattern, exact, budget), want, `in steps of ${budget}`);
      }
    });
  }

  test('random content in random steps agrees with a plain search', () => {
    const random = seeded(12345);
    const alphabet = text('abAB \n\u00e9');
    for (let round = 0; round < 200; round++) {
      const hay = new Uint8Array(random(3000)).map(() => alphabet[random(alphabet.length)]);
      const pattern = new Uint8Array(1 + random(6)).map(() => alphabet[random(alphabet.length)]);
      const exact = random(2) === 0;
      assert.deepEqual(search(hay, pattern, exact, random(500)),
          plainSearch(hay, pattern, exact), `round ${round}`);
    }
  });
});
