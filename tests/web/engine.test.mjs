// The engine itself, run in node as the worker runs it: its report, put
// together by the page's model, is the native binary's output byte for
// byte on every case file, fed in pieces of any size.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {basename, dirname} from 'node:path';
import {describe, test} from 'node:test';

import {EngineHost} from '../../web/src/engine_host.js';
import {HOLD_PER_SECTION, Model} from '../../web/src/model.js';
import {EventKind, readEvents} from '../../web/src/protocol.js';

const root = new URL('../../', import.meta.url).pathname;
const enginePath = process.env.RIFCAT_ENGINE || `${root}build-web/engine.js`;
const binary = process.env.RIFCAT_BINARY || `${root}build/rifcat`;
const cases = process.env.RIFCAT_CASES || `${root}build/web-cases`;
const demo = `${root}examples/demo.rif`;

const factory = createRequire(import.meta.url)(enginePath);

function nativeReport(file) {
  const r = spawnSync(binary, [basename(file)], {cwd: dirname(file), maxBuffer: 1 << 30});
  assert.equal(r.status, 0, `${binary} ${file}`);
  return r.stdout;
}

// Decodes `data` as the worker does, handing it over in pieces of
// `pieceSize` bytes, and gives the model and every message posted.
async function decode(name, data, pieceSize, {keepAtMost = HOLD_PER_SECTION, only = 0} = {}) {
  const engine = await factory();
  const model = new Model();
  model.reset(name, new Blob([]));
  const messages = [];
  const host = new EngineHost(engine, (m) => {
    messages.push(m);
    if (m.type === 'events') model.apply(readEvents(m));
  });
  host.open(name, keepAtMost, only);
  for (let at = 0; at < data.length; at += pieceSize) {
    host.feed(new Uint8Array(data.subarray(at, at + pieceSize)));
  }
  host.finish();
  return {model, messages};
}

const caseFiles = () => [demo, ...readFileSync(`${cases}/LIST`, 'utf8').split('\n').filter(Boolean)
    .map((n) => `${cases}/${n}`)];

describe('the engine in node', () => {
  test('its report is the native output, in pieces of any size', async () => {
    for (const file of caseFiles()) {
      const want = nativeReport(file);
      const data = readFileSync(file);
      for (const pieceSize of [8 << 20, 4093, 1]) {
        if (pieceSize === 1 && data.length > 200000) continue;
        const {model} = await decode(basename(file), data, pieceSize);
        assert.ok(Buffer.from(model.report()).equals(want), `${file} in pieces of ${pieceSize}`);
      }
    }
  });

  test('each piece framed is answered once, and the run ends with done', async () => {
    const data = readFileSync(demo);
    const {messages} = await decode('demo.rif', data, 500);
    const types = messages.map((m) => m.type).filter((t) => t !== 'events');
    assert.deepEqual(types, [...Array(Math.ceil(data.length / 500)).fill('fed'), 'done']);
  });

  test('with `only`, just that section\'s events come, and none is held back', async () => {
    const data = readFileSync(demo);
    const {messages} = await decode('demo.rif', data, 1 << 20, {keepAtMost: -1, only: 2});
    const events = messages.filter((m) => m.type === 'events').flatMap(readEvents);
    const kinds = events.map((e) => e.kind);
    assert.equal(kinds[0], EventKind.NAME);
    assert.equal(new TextDecoder().decode(events[0].a), 'export');
    assert.equal(kinds.at(-1), EventKind.END);
    assert.ok(kinds.slice(1, -1).every((k) => k === EventKind.CONTENT));
  });
});
