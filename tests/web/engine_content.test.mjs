// The page's client of the engines that keep content: each question goes to
// the engine that keeps the section, as its op with its arguments, the
// buffers the table of questions names handed over and the signal passed
// on; one about content that is
// not held settles at once with the reason; quiet() waits for every
// question asked to settle.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {EngineContent} from '../../web/src/page/engines/engine_content.js';
import {Op} from '../../web/src/shared/protocol.js';

const s = {engine: 2, key: 7};

describe('EngineContent', () => {
  test('each question is its op, to the engine that keeps the section', async () => {
    const asked = [];
    const content = new EngineContent();
    content.use(/** @type {any} */ ({
      request: async (engine, op, args, options = {}) => {
        asked.push({engine, op, args, transfer: options.transfer?.length ?? 0, signal: options.signal ?? null});
        return op;
      },
    }));
    const signal = new AbortController().signal;
    const other = new Uint8Array(3);
    const section = /** @type {any} */ (s);
    const answers = await Promise.all([
      content.of(section, Op.BINARY, {}, signal), content.of(section, Op.BYTES, {offset: 1, length: 2}, signal),
      content.read(section),
      content.of(section, Op.LAYOUT, {width: 80}, signal), content.of(section, Op.ROWS, {first: 0, count: 10}, signal),
      content.of(section, Op.ROW_OF, {offset: 5}, signal),
      content.of(section, Op.COMPARE, {other, withRuns: true}),
      content.of(section, Op.LINES, {first: 1, count: 2, clip: 100}, signal),
      content.of(section, Op.UNIFIED, {kind: 'pair', other, from: 'a', to: 'b'}),
      content.ask(3, Op.READ_MANY, {keys: [7, 9]}),
      content.ask(3, Op.COMPARE_MANY, {keys: [7], others: [other]}),
      content.ask(3, Op.SEARCH, {keys: [7], pattern: other, exact: true, cap: 10}, signal),
      content.of(section, Op.LAYOUT_MORE, {}, signal),
      content.of(section, Op.HITS, {pattern: other, exact: false, skip: 4, from: 9, cap: 2}, signal),
    ]);
    assert.deepEqual(answers, [Op.BINARY, Op.BYTES, Op.CONTENT, Op.LAYOUT, Op.ROWS, Op.ROW_OF, Op.COMPARE,
      Op.LINES, Op.UNIFIED, Op.READ_MANY, Op.COMPARE_MANY, Op.SEARCH, Op.LAYOUT_MORE, Op.HITS]);
    assert.deepEqual(asked.map((a) => [a.engine, a.transfer, a.signal === signal]), [
      [2, 0, true], [2, 0, true], [2, 0, false], [2, 0, true], [2, 0, true], [2, 0, true], [2, 1, false],
      [2, 0, true], [2, 1, false], [3, 0, false], [3, 1, false], [3, 0, true], [2, 0, true], [2, 0, true],
    ]);
    assert.deepEqual(asked[13].args, {key: 7, pattern: other, exact: false, skip: 4, from: 9, cap: 2});
    assert.deepEqual(asked[1].args, {key: 7, offset: 1, length: 2});
    assert.deepEqual(asked[9].args, {keys: [7, 9]});
    assert.deepEqual(asked[11].args, {keys: [7], pattern: other, exact: true, cap: 10});
  });

  test('quiet() settles once every question asked, answered or failed, has settled', async () => {
    const answers = [];
    const content = new EngineContent();
    content.use(/** @type {any} */ ({
      request: () => new Promise((resolve, reject) => answers.push({resolve, reject})),
    }));
    const section = /** @type {any} */ (s);
    await content.quiet();  // nothing asked
    const rows = content.of(section, Op.ROWS, {first: 0, count: 10});
    const bytes = content.of(section, Op.BYTES, {offset: 0, length: 4}).catch(() => 'failed');
    let quiet = false;
    const waited = content.quiet().then(() => {
      quiet = true;
    });
    answers[0].resolve('rows');
    await rows;
    assert.equal(quiet, false, 'one question is still unanswered');
    answers[1].reject(new Error('gone'));
    assert.equal(await bytes, 'failed');
    await waited;
    assert.equal(quiet, true);
  });

  test('content not held, or no engines at all, is refused at once', async () => {
    const content = new EngineContent();
    await assert.rejects(content.read(/** @type {any} */ (s)), /not held/);
    content.use(/** @type {any} */ ({request: async () => 'asked'}));
    await assert.rejects(content.of(/** @type {any} */ ({engine: -1, key: 0}), Op.LAYOUT, {width: 80}), /not held/);
    content.drop(/** @type {any} */ (s));  // lets go, answer or not
  });
});
