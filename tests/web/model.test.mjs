// The page's model of a file, fed the engines' events by hand: sections,
// failures before and after the name, content past the limits, the stop
// line, and the report put together from it all.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {EventKind} from '../../web/src/shared/protocol.js';
import {HOLD_IN_ALL, HOLD_PER_SECTION, Model} from '../../web/src/page/sections/model.js';

const text = (s) => new TextEncoder().encode(s);
const none = new Uint8Array(0);
const name = (n) => ({kind: EventKind.NAME, a: text(n), b: text(`== SECTION ${n}\n`), size: 0});
// The end of a section whose content its engine keeps, or does not.
const end = (size, kept = true) => ({kind: EventKind.END, a: new Uint8Array([kept ? 1 : 0]), b: text('\n\n'), size});
const failed = (m) => ({kind: EventKind.FAILED, a: text(m), b: text(`Error decoding RIF section: ${m}\n`), size: 0});
const stopped = (m) => ({kind: EventKind.STOPPED, a: text(m), b: text(`Error reading RIF file: ${m}\n`), size: 0});

// A model fed each section's events from engine 0, keyed by their order.
function modelOf(...sections) {
  const model = new Model();
  model.reset('f.rif', new Blob([]));
  sections.forEach((events, key) => model.apply(events, {engine: events.engine ?? 0, key}));
  return model;
}

// The report, with each kept content read as "<key>".
const report = async (model) => new TextDecoder().decode(await model.report(async (s) => text(`<${s.key}>`)));

describe('Model', () => {
  test('sections, failures and the stop line make the report, in order', async () => {
    const model = modelOf([name('a'), end(7)], [failed('Empty section data')],
        [name('b'), failed('zlib: invalid checksum')], [name('c'), end(1)]);
    model.apply([stopped('read f.rif: cannot allocate memory')], {engine: -1, key: -1});
    assert.deepEqual(model.summaries(), [
      {name: 'a', size: 7, error: null},
      {name: null, size: null, error: 'Empty section data'},
      {name: 'b', size: null, error: 'zlib: invalid checksum'},
      {name: 'c', size: 1, error: null},
    ]);
    assert.equal(model.failed, 2);
    assert.equal(await report(model), '== SECTION a\n<0>\n\n' +
        'Error decoding RIF section: Empty section data\n' +
        '== SECTION b\nError decoding RIF section: zlib: invalid checksum\n' +
        '== SECTION c\n<3>\n\n' +
        'Error reading RIF file: read f.rif: cannot allocate memory\n');
    assert.deepEqual(model.sections.map((s) => s.position), [1, 2, 3, 4]);
  });

  test('a section whose content the engine held back is listed, not held, and the report refuses', async () => {
    const model = modelOf([name('big'), end(HOLD_PER_SECTION + 1, false)], [name('small'), end(2)]);
    assert.equal(model.sections[0].notHeld, true);
    assert.equal(model.sections[0].size, HOLD_PER_SECTION + 1);
    assert.equal(model.sections[1].notHeld, false);
    await assert.rejects(report(model), /section 1 \(big, 512 MiB\) is larger than the page holds/);
  });

  test('content kept by a decoding engine is read from it; past the limit in all, it is let go', async () => {
    const model = modelOf();
    assert.deepEqual(model.apply([name('a'), end(3)], {engine: 2, key: 0}), []);
    const dropped = model.apply([name('b'), end(HOLD_IN_ALL)], {engine: 1, key: 1});
    assert.deepEqual(dropped.map((s) => [s.engine, s.key]), [[1, 1]]);
    assert.deepEqual(model.apply([name('c'), end(5, false)], {engine: 0, key: 2}), []);
    assert.deepEqual(model.sections.map((s) => [s.engine, s.key, s.notHeld]),
        [[2, 0, false], [-1, -1, true], [-1, -1, true]]);
    assert.equal(model.held, 3);
    const one = modelOf();
    one.apply([name('a'), end(3)], {engine: 0, key: 7});
    assert.equal(await report(one), '== SECTION a\n<7>\n\n');
  });

  test('content whose engines were closed before the file was done is no longer given', async () => {
    const model = modelOf([name('a'), end(3)], [name('b'), end(0)]);
    model.sections[0].engine = -1;
    model.sections[0].released = true;
    await assert.rejects(report(model), /section 1 \(a, 3 bytes\) is no longer held/);
  });

  test('every section\'s trailer is one copy', () => {
    const model = modelOf([name('a'), end(0), name('b'), end(0)]);
    assert.equal(model.sections[0].trailer, model.sections[1].trailer);
  });
});
