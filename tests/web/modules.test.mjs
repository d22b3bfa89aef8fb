// The viewer's modules keep their shape: none imports itself through
// others, none grows far past the rest, and the page's and the workers'
// code stay apart, meeting only in shared/.
import assert from 'node:assert/strict';
import {readdirSync, readFileSync} from 'node:fs';
import {posix} from 'node:path';
import {describe, test} from 'node:test';

import {crossing, findCycle} from '../../web/build/module_graph.mjs';

const dir = new URL('../../web/src/', import.meta.url);
const modules = readdirSync(dir, {recursive: true}).filter((f) => f.endsWith('.js'));
const source = (f) => readFileSync(new URL(f, dir), 'utf8');
// Each module's imports, as paths under web/src/, in the metafile's shape.
const inputs = Object.fromEntries(modules.map((f) => [f, {
  imports: [...source(f).matchAll(/^import [^;]*? from '(\.\.?\/[^']+)';$/gms)]
      .map((m) => ({path: posix.join(posix.dirname(f), m[1])})),
}]));

/** The modules reachable from `entry`, as a metafile of their own. */
function reachable(entry) {
  const seen = new Set();
  const visit = (f) => {
    if (seen.has(f)) return;
    seen.add(f);
    for (const i of inputs[f]?.imports || []) visit(i.path);
  };
  visit(entry);
  return {inputs: Object.fromEntries([...seen].map((f) => ['src/' + f, inputs[f]]))};
}

describe('web/src', () => {
  test('has no circular imports', () => {
    assert.equal(findCycle({inputs}), null);
    assert.deepEqual(findCycle({inputs: {a: {imports: [{path: 'b'}]}, b: {imports: [{path: 'a'}]}}}),
        ['a', 'b', 'a']);
  });

  test('the page takes in nothing of worker/, the worker nothing of page/', () => {
    assert.deepEqual(crossing(reachable('page/main.js'), 'page'), []);
    assert.deepEqual(crossing(reachable('worker/main.js'), 'worker'), []);
    for (const f of modules.filter((m) => m.startsWith('shared/'))) {
      assert.deepEqual(inputs[f].imports.filter((i) => !i.path.startsWith('shared/')), [], f);
    }
    // The check itself sees a crossing.
    const meta = {inputs: {'web/src/page/main.js': {imports: []}, 'web/src/worker/kept_content.js': {imports: []}}};
    assert.deepEqual(crossing(meta, 'page'), ['web/src/worker/kept_content.js']);
    assert.deepEqual(crossing(meta, 'worker'), ['web/src/page/main.js']);
  });

  test('no module holds more than a quarter of the lines, nor more than 400', () => {
    const lines = Object.fromEntries(modules.map((f) => [f, source(f).split('\n').length]));
    const total = Object.values(lines).reduce((a, b) => a + b, 0);
    for (const [f, n] of Object.entries(lines)) {
      assert.ok(n <= total / 4, `${f}: ${n} of ${total} lines`);
      assert.ok(n <= 400, `${f}: ${n} lines`);
    }
  });
});
