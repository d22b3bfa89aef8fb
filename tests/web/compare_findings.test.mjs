// Two files' findings matched by id and subject: new in B, gone from A,
// and kept, whatever their titles say now.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {compareFindings} from '../../web/src/page/compare/compare_findings.js';

const finding = (id, subject = '', title = id) =>
  ({id, severity: 'warning', title, detail: '', total: 1, subject, evidence: []});

test('matched by id and subject, not by title', () => {
  const a = [finding('memory-low', '', 'Free memory is 7 %'), finding('login-failures', '10.0.0.1'),
    finding('login-failures', '10.0.0.2'), finding('socks-enabled')];
  const b = [finding('memory-low', '', 'Free memory is 3 %'), finding('login-failures', '10.0.0.2'),
    finding('login-failures', '10.0.0.3'), finding('cpu-high')];
  const {added, gone, kept} = compareFindings(a, b);
  assert.deepEqual(added.map((f) => [f.id, f.subject]), [['login-failures', '10.0.0.3'], ['cpu-high', '']]);
  assert.deepEqual(gone.map((f) => [f.id, f.subject]), [['login-failures', '10.0.0.1'], ['socks-enabled', '']]);
  assert.equal(kept, 2);
  assert.deepEqual(compareFindings([], []), {added: [], gone: [], kept: 0});
});
