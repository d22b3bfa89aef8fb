// The sections that pass the filter, kept up to date as sections come.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {SectionFilter} from '../../web/src/page/sections/section_filter.js';

const section = (name, position) => ({position, name, error: null});
const named = (...names) => names.map((n, i) => section(n, i + 1));

describe('SectionFilter', () => {
  test('matches names in either case, and by their text as it is', () => {
    const sections = named('log print', 'export', 'LOG PRINT (copy)', '', 'user \u202Enimda\u202C print', null);
    const filter = new SectionFilter();
    const pass = (q) => [...filter.update(sections, q)];
    assert.deepEqual(pass(''), [0, 1, 2, 3, 4, 5]);
    assert.deepEqual(pass('log'), [0, 2]);
    assert.deepEqual(pass('nimda'), [4]);
    assert.deepEqual(pass('admin'), []);
    assert.deepEqual(pass('no name'), [5]);
  });

  test('tests only the sections that came since, until the query changes', () => {
    const sections = named('a1', 'b1');
    const filter = new SectionFilter();
    assert.deepEqual([...filter.update(sections, 'a')], [0]);
    sections.push(section('a2', 3), section('b2', 4));
    assert.deepEqual([...filter.update(sections, 'a')], [0, 2]);
    assert.deepEqual([...filter.update(sections, 'b')], [1, 3]);
    assert.equal(filter.positionOf(3), 1);
    assert.equal(filter.positionOf(2), -1);
    filter.reset();
    assert.deepEqual([...filter.update(named('x'), '')], [0]);
  });
});
