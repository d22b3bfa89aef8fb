// The viewer's modules keep their shape: none imports itself through
// others, and none grows far past the rest.
import assert from 'node:assert/strict';
import {readdirSync, readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {findCycle} from '../../web/module_graph.mjs';

const dir = new URL('../../web/src/', import.meta.url);
const modules = readdirSync(dir).filter((f) => f.endsWith('.js'));
const source = (f) => readFileSync(new URL(f, dir), 'utf8');

describe('web/src', () => {
  test('has no circular imports', () => {
    // The metafile's shape, from the modules' own import lines.
    const inputs = Object.fromEntries(modules.map((f) => [f, {
      imports: [...source(f).matchAll(/^import [^;]*? from '\.\/([^']+)';$/gms)].map((m) => ({path: m[1]})),
    }]));
    assert.equal(findCycle({inputs}), null);
    assert.deepEqual(findCycle({inputs: {a: {imports: [{path: 'b'}]}, b: {imports: [{path: 'a'}]}}}),
        ['a', 'b', 'a']);
  });

  test('no module holds more than a quarter of the lines', () => {
    const lines = Object.fromEntries(modules.map((f) => [f, source(f).split('\n').length]));
    const total = Object.values(lines).reduce((a, b) => a + b, 0);
    for (const [f, n] of Object.entries(lines)) {
      assert.ok(n <= total / 4, `${f}: ${n} of ${total} lines`);
    }
  });
});
