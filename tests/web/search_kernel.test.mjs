// The SIMD search kernel against a plain search, on a memory of its own:
// hits across the sixteen-byte steps, patterns of one and two bytes and
// longer than a step, ASCII case folding only, bytes of 0x80 and above, hits
// at either end, and the cap on the offsets kept.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {searchKernel} from '../../web/src/worker/search_kernel.js';
import {fold, plainSearch, seeded} from './plain_search.mjs';

const root = new URL('../../', import.meta.url).pathname;
const kernelPath = process.env.RIFCAT_KERNEL || `${root}build-web/search_kernel.wasm`;
const memory = new WebAssembly.Memory({initial: 64});
const kernel = searchKernel(new WebAssembly.Module(readFileSync(kernelPath)), memory);
const search = kernel.search;
const encoder = new TextEncoder();


// Puts `hay` at an odd offset, as content lies anywhere, and `pattern`
// (folded unless `exact`) after it, in the kernel's memory; gives their
// places, and where the kernel may write its offsets.
function place(hay, pattern, exact) {
  const heap = new Uint8Array(memory.buffer);
  const at = 7;
  heap.fill(0xAA, 0, at + hay.length + 64);
  heap.set(hay, at);
  const p = 1 << 19;
  heap.set(exact ? pattern : pattern.map(fold), p);
  return {at, p, out: 1 << 20};
}

// The kernel's count of `pattern` in `hay`, and its first `cap` offsets.
function kernelSearch(hay, pattern, exact, cap = 1 << 16) {
  const {at, p, out} = place(hay, pattern, exact);
  const count = search(at, hay.length, p, pattern.length, exact ? 1 : 0, out, cap);
  return {count, offsets: Array.from(new Uint32Array(memory.buffer, out, Math.min(count, cap)))};
}

const text = (s) => encoder.encode(s);

// The kernel's hits from the `skip`th on that start at `from` or after it,
// at most `cap`, with the number of the first.
function kernelHits(hay, pattern, exact, skip, from, cap) {
  const {at, p, out} = place(hay, pattern, exact);
  const first = out - 4;
  const written = kernel.hits(at, hay.length, p, pattern.length, exact ? 1 : 0, skip, from, out, cap, first);
  return {first: new Uint32Array(memory.buffer, first, 1)[0],
    offsets: Array.from(new Uint32Array(memory.buffer, out, written))};
}

describe('the search kernel', () => {
  const cases = [
    ['one byte', text('a.b.c..'.repeat(9)), text('.'), false],
    ['two bytes, overlapping places', text('a'.repeat(50)), text('aa'), false],
    ['at the very start and end', text('info' + ' and more '.repeat(5) + 'info'), text('info'), false],
    ['across the sixteen-byte steps', text('x'.repeat(14) + 'needle' + 'y'.repeat(13) + 'needle'), text('needle'), false],
    ['longer than a step', text('z'.repeat(20) + 'a pattern longer than sixteen bytes' + 'z'.repeat(3)),
      text('A PATTERN LONGER THAN SIXTEEN BYTES'), false],
    ['ASCII case folded', text('Info INFO iNfO '.repeat(3)), text('info'), false],
    ['case kept when exact', text('Info INFO info '.repeat(3)), text('info'), true],
    ['only ASCII letters fold', text('ÉCOLE école Ecole '.repeat(2)), text('école'), false],
    ['bytes of 0x80 and above', new Uint8Array(40).map((_, i) => (i % 3 ? 0xff : 0x80)),
      new Uint8Array([0xff, 0x80]), true],
    ['a pattern longer than the content', text('abc'), text('abcd'), false],
    ['shorter than one step', text('abcab'), text('ab'), false],
    ['no hits', text('the quick brown fox '.repeat(4)), text('zqxjv'), false],
  ];
  for (const [name, hay, pattern, exact] of cases) {
    test(name, () => {
      const want = plainSearch(hay, pattern, exact);
      assert.deepEqual(kernelSearch(hay, pattern, exact), {count: want.length, offsets: want});
    });
  }

  test('a window of hits: from the skip-th, from an offset, up to the cap, as a plain search finds them', () => {
    const random = seeded(7);
    const alphabet = text('aaB \n');
    for (let round = 0; round < 300; round++) {
      const hay = new Uint8Array(1 + random(600)).map(() => alphabet[random(alphabet.length)]);
      const pattern = new Uint8Array(1 + random(3)).map(() => alphabet[random(alphabet.length)]);
      const exact = random(2) === 0;
      const all = plainSearch(hay, pattern, exact);
      const skip = random(2) ? 0 : random(all.length + 2);
      const from = random(2) ? 0 : random(hay.length + 1);
      const cap = 1 + random(all.length + 1);
      const kept = all.map((offset, n) => ({offset, n})).filter(({offset, n}) => n >= skip && offset >= from)
          .slice(0, cap);
      // None found: the number of hits counted before it stopped, all.
      assert.deepEqual(kernelHits(hay, pattern, exact, skip, from, cap),
          {first: kept.length ? kept[0].n : all.length, offsets: kept.map((h) => h.offset)}, `round ${round}`);
    }
  });

  test('random content agrees with a plain search, and the cap keeps only the first', () => {
    const random = seeded(99);
    const alphabet = text('abAB \n\u00e9');
    for (let round = 0; round < 300; round++) {
      const hay = new Uint8Array(random(2000)).map(() => alphabet[random(alphabet.length)]);
      const pattern = new Uint8Array(1 + random(20)).map(() => alphabet[random(alphabet.length)]);
      const exact = random(2) === 0;
      const want = plainSearch(hay, pattern, exact);
      const cap = random(4);
      assert.deepEqual(kernelSearch(hay, pattern, exact, cap),
          {count: want.length, offsets: want.slice(0, cap)}, `round ${round}`);
    }
  });
});
