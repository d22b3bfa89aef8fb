// The page's model of a file, fed the engine's events by hand: sections,
// failures before and after the name, content past the limits, the stop
// line, and the report put together from it all.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {EventKind} from '../../web/src/shared/protocol.js';
import {HOLD_IN_ALL, HOLD_PER_SECTION, Model} from '../../web/src/page/model.js';

const text = (s) => new TextEncoder().encode(s);
const none = new Uint8Array(0);
const name = (n) => ({kind: EventKind.NAME, a: text(n), b: text(`== SECTION ${n}\n`), size: 0});
const content = (c) => ({kind: EventKind.CONTENT, a: text(c), b: none, size: 0});
const end = (size) => ({kind: EventKind.END, a: none, b: text('\n\n'), size});
const failed = (m) => ({kind: EventKind.FAILED, a: text(m), b: text(`Error decoding RIF section: ${m}\n`), size: 0});
const stopped = (m) => ({kind: EventKind.STOPPED, a: text(m), b: text(`Error reading RIF file: ${m}\n`), size: 0});

function modelOf(...batches) {
  const model = new Model();
  model.reset('f.rif', new Blob([]));
  for (const b of batches) model.apply(b);
  return model;
}

const report = async (model) => new TextDecoder().decode(await model.report());

describe('Model', () => {
  test('sections, failures and the stop line make the report, in order', async () => {
    const model = modelOf(
        [name('a'), content('one '), content('two'), end(7), failed('Empty section data')],
        [name('b'), failed('zlib: invalid checksum'), name('c')],
        [content('x'), end(1), stopped('read f.rif: cannot allocate memory')]);
    assert.deepEqual(model.summaries(), [
      {name: 'a', size: 7, error: null},
      {name: null, size: null, error: 'Empty section data'},
      {name: 'b', size: null, error: 'zlib: invalid checksum'},
      {name: 'c', size: 1, error: null},
    ]);
    assert.equal(model.failed, 2);
    assert.equal(await report(model), '== SECTION a\none two\n\n' +
        'Error decoding RIF section: Empty section data\n' +
        '== SECTION b\nError decoding RIF section: zlib: invalid checksum\n' +
        '== SECTION c\nx\n\n' +
        'Error reading RIF file: read f.rif: cannot allocate memory\n');
    assert.deepEqual(model.sections.map((s) => s.position), [1, 2, 3, 4]);
  });

  test('a section whose content the engine held back is listed, not held, and the report refuses', async () => {
    const model = modelOf([name('big'), end(HOLD_PER_SECTION + 1), name('small'), content('ok'), end(2)]);
    assert.equal(model.sections[0].notHeld, true);
    assert.equal(model.sections[0].size, HOLD_PER_SECTION + 1);
    assert.equal(model.sections[1].notHeld, false);
    await assert.rejects(model.report(), /section 1 \(big, 512 MiB\) is larger than the page holds/);
  });

  test('content past the limit for one section is dropped, and the bytes held are counted', () => {
    const model = modelOf([name('a'), content('abc'), end(3)]);
    assert.equal(model.held, 3);
    const s = model.newSection('b', text('== SECTION b\n'));
    model.hold(s, new Uint8Array(HOLD_PER_SECTION));
    model.hold(s, new Uint8Array(1));
    assert.equal(s.notHeld, true);
    assert.equal(s.content.length, 0);
    assert.equal(model.held, 3);
  });

  test('a failed section holds nothing of what came before', () => {
    const model = modelOf([name('a'), content('abc'), failed('zlib: invalid checksum')]);
    assert.equal(model.held, 0);
    assert.equal(model.sections[0].content.length, 0);
  });

  test('content kept by a decoding engine is read from it; past the limit in all, it is let go', async () => {
    const kept = (size) => ({kind: EventKind.END, a: new Uint8Array([1]), b: text('\n\n'), size});
    const notKept = (size) => ({kind: EventKind.END, a: new Uint8Array([0]), b: text('\n\n'), size});
    const model = modelOf();
    assert.deepEqual(model.apply([name('a'), kept(3)], {engine: 2, key: 0}), []);
    const dropped = model.apply([name('b'), kept(HOLD_IN_ALL)], {engine: 1, key: 1});
    assert.deepEqual(dropped.map((s) => [s.engine, s.key]), [[1, 1]]);
    assert.deepEqual(model.apply([name('c'), notKept(5)], {engine: 0, key: 2}), []);
    assert.deepEqual(model.sections.map((s) => [s.engine, s.key, s.notHeld]),
        [[2, 0, false], [-1, -1, true], [-1, -1, true]]);
    assert.equal(model.held, 3);
    const one = modelOf();
    one.apply([name('a'), kept(3)], {engine: 0, key: 7});
    const read = async (s) => text(`<${s.key}>`);
    assert.equal(new TextDecoder().decode(await one.report(read)), '== SECTION a\n<7>\n\n');
  });

  test('every section\'s trailer is one copy', () => {
    const model = modelOf([name('a'), end(0), name('b'), end(0)]);
    assert.equal(model.sections[0].trailer, model.sections[1].trailer);
  });
});
