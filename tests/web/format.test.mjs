// How the page words sizes, names the files it saves, draws hex lines and
// tells binary content from text; and the fragment it reads and writes.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {hexLine} from '../../web/src/shared/hex_dump.js';
import {humanSize, safeName} from '../../web/src/page/dom/format.js';
import {formatLink, linkPlace, parseLink} from '../../web/src/page/navigation/link.js';

describe('humanSize', () => {
  const cases = [[0, '0 bytes'], [1, '1 byte'], [1023, '1023 bytes'], [1024, '1.0 KiB'],
    [1536, '1.5 KiB'], [100 * 1024, '100 KiB'], [512 * 2 ** 20, '512 MiB'], [2 ** 32, '4.0 GiB'],
    [2 ** 50, '1024 TiB']];
  for (const [n, want] of cases) test(`${n}`, () => assert.equal(humanSize(n), want));
});

describe('safeName', () => {
  const cases = [
    ['export', 1, 'export'],
    ['/etc/pass:wd?x', 1, '_etc_pass_wd_x'],
    ['..', 2, 'section-2'],
    ['  .hidden. ', 3, 'hidden'],
    ['a\u0000b\u007fc', 4, 'a_b_c'],
    ['', 5, 'section-5'],
    [null, 6, 'section-6'],
    ['x'.repeat(300), 7, 'x'.repeat(200)],
  ];
  for (const [name, position, want] of cases) {
    test(JSON.stringify(name), () => assert.equal(safeName(name, position), want));
  }
});

describe('hexLine', () => {
  const bytes = (...v) => new Uint8Array(v);
  test('a full row and a short one, as hexdump -C', () => {
    assert.equal(hexLine(0, bytes(...Array.from({length: 16}, (_, i) => i + 0x3c))),
        '00000000  3c 3d 3e 3f 40 41 42 43  44 45 46 47 48 49 4a 4b  |<=>?@ABCDEFGHIJK|');
    assert.equal(hexLine(0x10, bytes(0x7f, 0x41)),
        '00000010  7f 41                                             |.A|');
  });
});

describe('the fragment', () => {
  const one = (position, query, line = 0) => ({position, query, row: 0, side: 'diff', log: null, line});
  const log = (filters) => ({position: 0, query: '', row: 0, side: 'diff', line: 0,
    log: {severities: null, topics: '', text: '', from: '', to: '', shape: '', grouped: false, chosen: -1,
      ...filters}});
  const cases = [
    ['', one(0, '')],
    ['#s=3', one(3, '')],
    ['#s=3&q=ether', one(3, 'ether')],
    ['#q=a+b%26c', one(0, 'a b&c')],
    ['#s=-1&q=', one(0, '')],
    ['#s=1.5', one(0, '')],
    ['#s=5&l=46', one(5, '', 46)],
    ['#s=5&l=46&q=ether', one(5, 'ether', 46)],
    ['#s=5&l=0', one(5, '')],
    ['#s=5&l=x', one(5, '')],
    ['#l=46', one(0, '')],
    ['#c=4&v=b&q=x', {position: 0, query: 'x', row: 4, side: 'b', log: null, line: 0}],
    ['#c=2&v=elsewhere', {position: 0, query: '', row: 2, side: 'diff', log: null, line: 0}],
    ['#c=0&v=a', {position: 0, query: '', row: 0, side: 'a', log: null, line: 0}],
    ['#log', log({})],
    ['#log&sev=error,critical&topic=dhcp&text=a+b&from=2024-01-01T00:00:00',
      log({severities: ['error', 'critical'], topics: 'dhcp', text: 'a b', from: '2024-01-01T00:00:00'})],
    ['#log&sev=', log({severities: []})],
    ['#log&e=12', log({chosen: 11})],
    ['#log&e=0', log({})],
    ['#log&g', log({grouped: true})],
    ['#log&m=login+failure+for+user+*&e=2', log({shape: 'login failure for user *', chosen: 1})],
  ];
  for (const [hash, link] of cases) {
    test(hash || '(none)', () => assert.deepEqual(parseLink(hash), link));
  }
  test('what is written reads back', () => {
    for (const link of [one(2, 'a b&c=d#e'), one(0, ''), one(9, ''), one(5, 'x', 46),
      {position: 0, query: 'q', row: 3, side: 'a', log: null, line: 0},
      {position: 0, query: '', row: 1, side: 'diff', log: null, line: 0},
      log({}), log({severities: ['info'], topics: 'a,b', text: '&=#', to: '2025-01-02T00:00:00'}),
      log({chosen: 0}), log({grouped: true, shape: 'a * b&g'}), log({grouped: true, text: 'x'})]) {
      assert.deepEqual(parseLink(formatLink(link)), link);
    }
  });
});

describe('what a fragment names, in words', () => {
  const cases = [
    ['', null],
    ['#s=3', 'section 3'],
    ['#s=3&q=ether', 'section 3, with a search for \u201Cether\u201D'],
    ['#s=5&l=46', 'section 5, line 46'],
    ['#q=ether', 'a search for \u201Cether\u201D'],
    ['#c=4&v=b', 'row 4 of a comparison (file B)'],
    ['#log&sev=error', 'the log'],
    ['#log&g', 'the log grouped by message'],
  ];
  for (const [hash, want] of cases) {
    test(hash || '(none)', () => assert.equal(linkPlace(parseLink(hash)), want));
  }
});
