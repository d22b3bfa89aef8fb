// The Table view's layout of records: tables per menu, columns in printed
// order, and rows filtered and sorted by the engine's orders.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {cellText, rowsOf, tablesOf} from '../../web/src/page/records_table.js';

// A record of fields [key, value, kind, order] (kinds: 0 number, 3 text, 4 blank).
const record = (fields, more = {}) => ({line: 1, offset: 0, index: null, flags: '', comment: null, note: null,
  menu: null, verb: null, target: null, fields: fields.map(([k, v]) => [k, v]),
  orders: fields.map(([, , kind, order]) => [kind, order]), ...more});

describe('records_table', () => {
  const table = tablesOf({form: 'table', flags: [['X', 'disabled'], ['R', 'running']], header: [], records: [
    record([['name', 'ether10', 3, 0], ['mtu', '1500', 0, 1500]], {index: 0, flags: 'R'}),
    record([['name', 'ether2', 3, 0], ['mtu', '', 4, 0]], {index: 1, flags: 'X'}),
    record([['name', 'lo', 3, 0], ['mtu', '65536', 0, 65536]], {index: 2}),
    record([['name', 'ether3', 3, 0], ['mtu', '1500', 0, 1500]], {index: 3, comment: 'spare'}),
  ]})[0];

  test('columns in printed order, the index, flags and comment first', () => {
    assert.deepEqual(table.columns.map((c) => c.label), ['#', 'Flags', 'Comment', 'name', 'mtu']);
    assert.equal(cellText(table.records[1], table.columns[1], table.names), 'disabled');
  });

  test('sorted by the engine\'s order, blanks last either way, ties in printed order', () => {
    const cases = [
      [-1, true, [0, 1, 2, 3]],
      [4, true, [0, 3, 2, 1]],
      [4, false, [2, 0, 3, 1]],
      [3, true, [0, 1, 3, 2]],  // text: "ether10" before "ether2"
      [0, false, [3, 2, 1, 0]],
    ];
    for (const [column, ascending, want] of cases) {
      assert.deepEqual([...rowsOf(table, '', column, ascending)], want, `${column} ${ascending}`);
    }
  });

  test('filtered by text, case aside, flags by their names', () => {
    for (const [filter, want] of [['RUNNING', [0]], ['spare', [3]], ['ether', [0, 1, 3]], ['  ', [0, 1, 2, 3]],
      ['nothing', []]]) {
      assert.deepEqual([...rowsOf(table, filter, -1, true)], want, filter);
    }
  });

  test('an export has a table per menu, with its verb and target', () => {
    const tables = tablesOf({form: 'export', flags: [], header: [], records: [
      record([['name', 'a', 3, 0]], {menu: '/ip pool', verb: 'add'}),
      record([['disabled', 'yes', 3, 0]], {menu: '/ip service', verb: 'set', target: 'telnet'}),
      record([['name', 'b', 3, 0], ['bare', null, 4, 0]], {menu: '/ip pool', verb: 'add'}),
    ]});
    assert.deepEqual(tables.map((t) => [t.name, t.records.length, t.columns.map((c) => c.label)]), [
      ['/ip pool', 2, ['Verb', 'name', 'bare']],
      ['/ip service', 1, ['Verb', 'Target', 'disabled']],
    ]);
  });
});
