// The page's two modes decide what Back, Forward and a fragment show, and
// what the fragment of what is shown is: each mode alone, with fakes of
// what it drives, and Modes.now following whether a comparison is open.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {comparing, Modes, viewing} from '../../web/src/page/navigation/modes.js';

// A mode over a fake page whose state is `state`; `calls` records what it
// asked of the page.
function fake(kind, state, logShown = null) {
  const calls = [];
  const store = {state: {selected: -1, line: 0, side: 'diff', row: -1, ...state}};
  const record = (name) => (...args) => calls.push([name, ...args.filter((x) => typeof x !== 'object' || x === null ||
    Array.isArray(x) || !('remember' in x))]);
  const mode = kind === 'viewing' ?
    viewing({a: {}, store, rows: {}, selection: {select: record('select'), selectLine: record('selectLine'),
      move: record('move')},
      log: () => logShown, openLog: record('openLog'), unselect: record('unselect')}) :
    comparing({a: {}, b: {}, store, rows: {}, neighbour: (step) => step + 10, selectRow: record('selectRow'),
      leaveComparison: record('leave'), focusList: record('focusList'),
      compare: {setSide: record('setSide'), contentSide: () => 'B', selectedSection: () => null, rowOf: () => 0,
        drawBar: record('drawBar')}});
  return {mode, calls};
}

const link = (fields) => ({position: 0, query: '', row: 0, side: 'diff', ...fields});

describe('Back and Forward, in each mode', () => {
  const cases = [
    ['viewing: another section', 'viewing', {selected: 0}, link({position: 3}), false, [['select', 2]]],
    ['viewing: the section shown', 'viewing', {selected: 2}, link({position: 3}), false, []],
    ['viewing: a line of another section', 'viewing', {selected: 0}, link({position: 3, line: 46}), false,
      [['selectLine', 2, 46, -1]]],
    ['viewing: another line of the section shown', 'viewing', {selected: 2, line: 9}, link({position: 3, line: 46}),
      false, [['selectLine', 2, 46, -1]]],
    ['viewing: the line shown', 'viewing', {selected: 2, line: 46}, link({position: 3, line: 46}), false, []],
    ['viewing: the section shown, no longer at a line', 'viewing', {selected: 2, line: 46}, link({position: 3}),
      false, [['select', 2]]],
    ['viewing: the log with its filters', 'viewing', {selected: 2}, link({log: {severities: null}}), false,
      [['openLog', {severities: null}]]],
    ['viewing: back to the overview', 'viewing', {selected: 1}, link({}), false, [['unselect']]],
    ['viewing: the overview already', 'viewing', {selected: -1}, link({}), false, []],
    ['viewing: a comparison\'s, kept for the one that follows', 'viewing', {selected: 1},
      link({row: 2, side: 'b'}), true, []],
    ['comparing: out of the comparison', 'comparing', {row: 4}, link({position: 2}), false, [['leave']]],
    ['comparing: another row and side', 'comparing', {row: 0}, link({row: 3, side: 'b'}), false,
      [['setSide', 'b'], ['selectRow', 2]]],
    ['comparing: the row shown', 'comparing', {row: 0}, link({row: 1}), false, []],
  ];
  for (const [what, kind, state, l, pending, want] of cases) {
    test(what, () => {
      const {mode, calls} = fake(kind, state);
      assert.equal(mode.popped(l), pending);
      mode.settle(l);
      assert.deepEqual(calls, want);
    });
  }
});

describe('the fragment', () => {
  test('of what is shown', () => {
    assert.deepEqual(fake('viewing', {selected: 4}, {text: 'x'}).mode.link('q'),
        {position: 5, query: 'q', row: 0, side: 'diff', log: {text: 'x'}, line: 0});
    assert.deepEqual(fake('viewing', {selected: 4, line: 46}).mode.link(''),
        {position: 5, query: '', row: 0, side: 'diff', log: null, line: 46});
    assert.deepEqual(fake('comparing', {row: 6, side: 'a'}).mode.link('q'),
        {position: 0, query: 'q', row: 7, side: 'a'});
  });

  test('the page was opened with, applied once there is a file', () => {
    const view = fake('viewing', {});
    assert.equal(view.mode.applyPending(link({position: 2})), true);
    assert.equal(view.mode.applyPending(link({row: 2})), false, 'kept for the comparison that follows');
    assert.equal(view.mode.applyPending(link({position: 5, line: 46})), true);
    assert.deepEqual(view.calls, [['select', 1], ['selectLine', 4, 46, -1]]);
    const compare = fake('comparing', {side: 'diff'});
    assert.equal(compare.mode.applyPending(link({row: 2, side: 'a'})), true);
    assert.deepEqual(compare.calls, [['setSide', 'a'], ['selectRow', 1]]);
  });
});

describe('a key\'s step', () => {
  // The fake's neighbour is 10 past the step: -11 leads to no row.
  const cases = [
    ['viewing: the section it leads to', 'viewing', 1, [['move', 1]]],
    ['comparing: the row it leads to, and the list focused, so that the row is the one said', 'comparing', 1,
      [['selectRow', 11], ['focusList']]],
    ['comparing: no row, and the focus left where it is', 'comparing', -11, []],
  ];
  for (const [what, kind, step, want] of cases) {
    test(what, () => {
      const {mode, calls} = fake(kind, {});
      mode.move(step);
      assert.deepEqual(calls, want);
    });
  }
});

test('Modes.now is the comparison\'s while one is open', () => {
  const open = {active: false};
  const modes = new Modes(open, fake('viewing', {}).mode, fake('comparing', {}).mode);
  assert.equal(modes.now, modes.viewing);
  open.active = true;
  assert.equal(modes.now, modes.comparing);
});
