// A redacted copy made by the engine in node, as the worker makes it: the
// copy is a support file that the native binary decodes, holds none of the
// values chosen and every other value, its pseudonyms are the HMAC-SHA-256
// of the value under the key (computed here by node's own crypto), the
// `redacted` section comes last and agrees with the answer's counts; one
// key gives one copy, a key file's last line end is no part of its key;
// and the page's side of it settles every way a worker can end.
import assert from 'node:assert/strict';
import {createHmac} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {after, describe, test} from 'node:test';

import {isAbort} from '../../web/src/page/engines/engine_requests.js';
import {redactFile} from '../../web/src/page/engines/redact_client.js';
import {Message, Op, REDACT_CHOICE} from '../../web/src/shared/protocol.js';
import {EngineHost} from '../../web/src/worker/engine_host.js';
import {Inbox} from '../../web/src/worker/inbox.js';
import {newEngine} from './engine_loader.mjs';
import {kept, sectionsOfCopy, values, writeRedactCase} from './redact_cases.mjs';

const root = new URL('../../', import.meta.url).pathname;
const binary = process.env.RIFCAT_BINARY || `${root}build/rifcat`;
const cases = process.env.RIFCAT_CASES || `${root}build/web-cases`;
const scratch = mkdtempSync(`${tmpdir()}/rifcat-redact-`);
after(() => rmSync(scratch, {recursive: true, force: true}));
const original = readFileSync(writeRedactCase(scratch));
const bytesOf = (text) => new TextEncoder().encode(text);
const none = {users: false, addresses: false, macs: false, serials: false, identity: false};

// A worker in this thread: the worker's inbox and the engine's host, each
// message cloned (and its buffers transferred) as a worker's would be.
class NodeWorker {
  constructor() {
    this.onmessage = null;
    this.onerror = null;
    this.terminated = false;
    this.inbox = new Inbox((m, transfer = []) => {
      const data = structuredClone(m, {transfer});
      if (!this.terminated) this.onmessage?.({data});
    }, (run) => setTimeout(run, 0));
    newEngine().then((engine) => {
      const host = new EngineHost(engine, (m, transfer) => this.inbox.post(m, transfer));
      this.inbox.start((m) => host.handle(m));
    });
  }
  postMessage(message, transfer = []) {
    if (!this.terminated) this.inbox.receive(structuredClone(message, {transfer}));
  }
  terminate() {
    this.terminated = true;
  }
}

// The copy of `file` made with `key` and `choices`, as the page asks for
// it, in `parts` engines however small the file.
function redact(file, key, choices = none, {keyFile = false, parts = 1, workers = []} = {}) {
  return redactFile(new Blob([file]), {key: bytesOf(key), keyFile, choices, name: 'secrets.rif', parts,
    partsFrom: 0, createWorker: () => workers[workers.push(new NodeWorker()) - 1]});
}

const pseudonym = (key, kind, value) =>
  'redacted-' + createHmac('sha256', key).update(`${kind}:${value}`).digest('hex').slice(0, 8);

describe('a redacted copy made by the engine', () => {
  // Each choice alone, and none: the secrets go always, the values of the
  // choice go, and every other value stays.
  const choiceCases = [null, ...Object.keys(REDACT_CHOICE)];
  for (const chosen of choiceCases) {
    test(`with ${chosen ?? 'no choice'}: what is chosen is gone, the rest kept`, async () => {
      const choices = {...none, ...(chosen ? {[chosen]: true} : {})};
      const made = await redact(original, 'k', choices);
      assert.equal(made.failure, null);
      const copy = sectionsOfCopy(binary, scratch, made.bytes);
      assert.deepEqual(copy.map((s) => s.name),
          ['export', 'system routerboard print', 'log print', 'system resource print', 'redacted']);
      const text = copy.map((s) => s.content).join('\n');
      for (const [kind, list] of Object.entries(values)) {
        const gone = kind === 'secrets' || kind === chosen;
        for (const value of list) assert.equal(text.includes(value), !gone, `${kind} ${value}`);
      }
      for (const value of kept) assert.ok(text.includes(value), value);
      for (const secret of values.secrets) assert.ok(text.includes(pseudonym('k', 'secrets', secret)), secret);
      if (chosen === 'users' || chosen === 'identity') {
        for (const value of values[chosen]) assert.ok(text.includes(pseudonym('k', chosen, value)), value);
      }
      // The last section says what the answer says.
      const said = copy.at(-1).content;
      const counted = made.replaced.filter(({kind}) => kind === 'secrets' || kind === chosen);
      for (const {kind, count} of counted) assert.match(said, new RegExp(`^${kind}: ${count} replaced$`, 'm'));
      assert.ok(counted.every(({count}) => count > 0));
      assert.ok(made.replaced.filter((r) => !counted.includes(r)).every(({count}) => count === 0));
      assert.match(said, new RegExp(`^chosen: secrets${chosen ? ' ' + chosen : ''}$`, 'm'));
      assert.match(said, new RegExp(`^sections: 6 read, ${made.changed} changed, 2 left out$`, 'm'));
      assert.equal(made.sections, 6);
      assert.deepEqual(made.leftOut, [
        {name: 'checksum', why: 'failed to decode: zlib: invalid checksum'},
        {name: 'binary', why: 'binary'},
      ]);
      assert.match(made.summary, new RegExp(`^replaced .* in ${made.changed} of 6 sections; ` +
        'left out 2 sections \\(1 that failed to decode, 1 binary\\)$'));
    });
  }

  test('one key gives one copy; a key file is its bytes less one last line end', async () => {
    const all = {users: true, addresses: true, macs: true, serials: true, identity: true};
    const copy = async (key, keyFile) => Buffer.from((await redact(original, key, all, {keyFile})).bytes);
    const once = await copy('k', false);
    const cases = [
      ['the same key again', 'k', false, true],
      ['a key file that ends in a line feed', 'k\n', true, true],
      ['a key file that ends in CR LF', 'k\r\n', true, true],
      ['a key file without a line end', 'k', true, true],
      ['the same bytes given as a key, not a key file', 'k\n', false, false],
      ['a key file with two line ends', 'k\n\n', true, false],
      ['another key', 'K', false, false],
    ];
    for (const [what, key, keyFile, same] of cases) {
      assert.equal((await copy(key, keyFile)).equals(once), same, what);
    }
  });

  test('spread over engines, the parts make the copy that one engine makes', async () => {
    const all = {users: true, addresses: true, macs: true, serials: true, identity: true};
    for (const choices of [none, all]) {
      const once = await redact(original, 'k', choices);
      for (const parts of [2, 3, 8]) {
        const workers = [];
        const made = await redact(original, 'k', choices, {parts, workers});
        assert.ok(Buffer.from(made.bytes).equals(Buffer.from(once.bytes)), `${parts} parts`);
        assert.deepEqual({...made, bytes: null}, {...once, bytes: null});
        // An engine a part: more than one, no more than asked (a cut that
        // falls in a large section moves to the next).
        assert.ok(workers.length > 1 && workers.length <= parts, `${workers.length} engines`);
        assert.ok(workers.every((w) => w.terminated));
      }
    }
  });

  test('a file with no section, or none at all, makes no copy, and says why', async () => {
    for (const file of [readFileSync(`${cases}/no-sections.txt`), new Uint8Array(0)]) {
      const made = await redact(file, 'k');
      assert.equal(made.failure, 'not a support file: it holds no section');
      assert.equal(made.bytes.length, 0);
      assert.deepEqual([made.summary, made.sections, made.replaced, made.leftOut], ['', 0, [], []]);
    }
  });

  test('the copy\'s bytes are handed over, not copied', async () => {
    const engine = await newEngine();
    const posted = [];
    const host = new EngineHost(engine, (m, transfer) => posted.push({m, transfer}));
    host.open('secrets.rif', -1, 0, 'decode');
    const file = original.buffer.slice(original.byteOffset, original.byteOffset + original.length);
    host.handle({type: Message.REQUEST, req: 1, op: Op.REDACT,
      args: {file, key: bytesOf('k'), keyFile: false, choices: none, taught: new Uint8Array(0)}});
    const [{m, transfer}] = posted;
    assert.equal(m.req, 1);
    assert.deepEqual(transfer, [m.result.bytes.buffer, m.result.said.buffer]);
    assert.equal(m.result.bytes.byteOffset, 0);
    assert.equal(m.result.bytes.buffer.byteLength, m.result.bytes.length);
  });
});

describe('the page\'s side of a redacted copy', () => {
  // A worker that answers nothing by itself, and how it ends.
  class SilentWorker {
    constructor() {
      this.sent = [];
      this.terminated = false;
      this.onmessage = null;
      this.onerror = null;
    }
    postMessage(message) {
      this.sent.push(message.type);
    }
    terminate() {
      this.terminated = true;
    }
  }
  const endings = [
    ['the signal fires', (_w, stop) => stop.abort(), (e) => isAbort(e)],
    ['the engine posts an error', (w) => w.onmessage({data: {type: Message.ERROR, message: 'out of memory'}}),
      (e) => e.message === 'The engine stopped: out of memory.'],
    ['the worker fails', (w) => w.onerror({message: 'it broke', preventDefault() {}}),
      (e) => e.message === 'The engine stopped: it broke.'],
    ['the request fails', (w) => w.onmessage({data: {type: Message.REPLY, req: 1, error: 'out of memory'}}),
      (e) => e.message === 'out of memory'],
  ];
  for (const [how, end, expected] of endings) {
    test(`settles, and ends its worker, when ${how}`, async () => {
      let worker = null;
      const stop = new AbortController();
      const made = redactFile(new Blob([original]), {key: bytesOf('k'), keyFile: false, choices: none,
        name: 'secrets.rif', signal: stop.signal, createWorker: () => (worker = new SilentWorker())});
      while (!worker || worker.sent.length < 2) await new Promise((r) => setTimeout(r, 0));
      assert.deepEqual(worker.sent, [Message.OPEN, Message.REQUEST]);
      end(worker, stop);
      await assert.rejects(made, expected);
      assert.ok(worker.terminated);
    });
  }

  test('a signal fired before it begins makes no worker', async () => {
    const stop = new AbortController();
    stop.abort();
    let made = 0;
    await assert.rejects(redactFile(new Blob([original]), {key: bytesOf('k'), keyFile: false, choices: none,
      name: 'secrets.rif', signal: stop.signal, createWorker: () => made++}), isAbort);
    assert.equal(made, 0);
  });

  test('a worker that has answered is ended', async () => {
    let worker = null;
    const made = await redactFile(new Blob([original]), {key: bytesOf('k'), keyFile: false, choices: none,
      name: 'secrets.rif', createWorker: () => (worker = new NodeWorker())});
    assert.equal(made.failure, null);
    assert.ok(worker.terminated);
  });
});
