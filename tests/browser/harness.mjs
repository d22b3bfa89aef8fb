// Drives the viewer in real browsers for the tests and the benchmark:
// Chromium and Firefox through puppeteer-core, WebKit (MiniBrowser) through
// WebKitWebDriver and selenium-webdriver. Every page is watched for network
// requests, Content-Security-Policy violations and page errors.
import {spawn, spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {createRequire} from 'node:module';
import {after, before} from 'node:test';
import {pathToFileURL} from 'node:url';

const require = createRequire(new URL('../../web/package.json', import.meta.url));

export const page = process.env.RIFCAT_PAGE;
export const binary = process.env.RIFCAT_BINARY;
export const cases = process.env.RIFCAT_CASES;
export const demo = process.env.RIFCAT_DEMO;
export const pageUrl = pathToFileURL(page).href;

// What the command line prints for `file`, run where the file is, so that
// the path in messages is the file's name, as the page has it.
export function nativeReport(file) {
  const dir = file.slice(0, file.lastIndexOf('/'));
  const name = file.slice(file.lastIndexOf('/') + 1);
  const r = spawnSync(binary, [name], {cwd: dir, maxBuffer: 1 << 30});
  if (r.status !== 0) throw new Error(`${binary} ${name} exited ${r.status}`);
  return r.stdout;
}

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

const allowedSchemes = ['file:', 'blob:', 'data:'];
const isOutside = (url) => !allowedSchemes.some((s) => url.startsWith(s));
const cspWords = /Content[- ]Security[- ]Policy/i;

// In the page, before its own script: CSP violations are recorded.
function watchViolations() {
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => {
    window.__violations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
}

// In the page: the report's length and SHA-256, and the report itself in
// base64 when it is small.
const reportDigestScript = `
  const bytes = await window.rifcatViewer.report();
  const hex = [...new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))]
      .map((b) => b.toString(16).padStart(2, '0')).join('');
  let base64 = null;
  if (bytes.length <= (1 << 20)) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    base64 = btoa(s);
  }
  return {length: bytes.length, sha256: hex, base64};
`;

export const puppeteerBrowsers = ['chromium', 'firefox'];

// A puppeteer-driven browser: 'chromium' or 'firefox'. With `downloads`, a
// folder, the browser saves downloads there without asking.
export async function launchPuppeteer(kind, {downloads = null} = {}) {
  const puppeteer = require('puppeteer-core');
  const root = process.getuid?.() === 0;
  const options = kind === 'firefox' ?
    {
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
      extraPrefsFirefox: downloads ? {
        'browser.download.dir': downloads,
        'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        // The panel of downloads would take the keys from the page.
        'browser.download.alwaysOpenPanel': false,
        'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream,text/plain',
      } : {},
    } :
    {
      executablePath: '/usr/bin/chromium', headless: true,
      args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--disable-quic',
        ...(root ? ['--no-sandbox'] : [])],
    };
  const browser = await puppeteer.launch(options);
  if (downloads && kind === 'chromium') {
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  }
  return browser;
}

// Waits for the download `name` to be complete in `folder`, and gives its
// bytes (or only its size and SHA-256, for a large one).
export async function downloaded(folder, name, {timeout = 120000, whole = true} = {}) {
  const {existsSync, statSync, readdirSync} = await import('node:fs');
  const path = `${folder}/${name}`;
  const start = Date.now();
  let last = -1;
  for (;;) {
    const busy = readdirSync(folder).some((f) => f.endsWith('.part') || f.endsWith('.crdownload'));
    if (existsSync(path) && !busy) {
      const size = statSync(path).size;
      if (size === last) break;
      last = size;
    }
    if (Date.now() - start > timeout) {
      throw new Error(`no download ${name}; the folder has: ${readdirSync(folder).join(', ')}`);
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  if (whole) return readFileSync(path);
  const {createReadStream} = await import('node:fs');
  const hash = createHash('sha256');
  for await (const chunk of createReadStream(path)) hash.update(chunk);
  return {size: last, sha256: hash.digest('hex')};
}

// The viewer in a fresh tab of a puppeteer browser.
export class PuppeteerViewer {
  static async open(browser, kind) {
    const v = new PuppeteerViewer();
    v.kind = kind;
    v.problems = [];
    v.page = await browser.newPage();
    await v.page.setViewport({width: 1200, height: 800});
    v.page.on('request', (r) => {
      if (isOutside(r.url())) v.problems.push('request ' + r.url());
    });
    v.page.on('pageerror', (e) => v.problems.push('page error ' + e.message));
    v.page.on('console', (m) => {
      if (cspWords.test(m.text()) || m.type() === 'error') v.problems.push('console ' + m.text());
    });
    if (kind === 'chromium') {
      // A worker's requests do not reach the page's request event.
      v.page.on('workercreated', async (worker) => {
        try {
          await worker.client.send('Network.enable');
          worker.client.on('Network.requestWillBeSent', (e) => {
            if (isOutside(e.request.url)) v.problems.push('worker request ' + e.request.url);
          });
          await worker.client.send('Runtime.enable');
          worker.client.on('Runtime.consoleAPICalled', (e) => {
            const text = e.args.map((a) => a.value).join(' ');
            if (cspWords.test(text)) v.problems.push('worker console ' + text);
          });
        } catch (error) {
          // A worker that ended as it started (an empty file, a cancelled
          // run) cannot be watched, and has done nothing to watch.
          if (!/Target closed|Session closed/.test(error.message)) {
            v.problems.push('cannot watch the worker: ' + error.message);
          }
        }
      });
    }
    await v.page.evaluateOnNewDocument(watchViolations);
    await v.page.goto(pageUrl);
    return v;
  }

  // Opens `file` through the page's one file input, as a person would, and
  // waits until decoding has finished.
  async openFile(file, {wait = true} = {}) {
    const input = await this.page.$('input[type=file]');
    await input.uploadFile(file);
    if (wait) await this.waitSettled();
  }

  async waitSettled(timeout = 120000) {
    await this.page.waitForFunction(
        () => ['done', 'failed'].includes(window.rifcatViewer.state), {timeout, polling: 50});
    return this.state();
  }

  state() {
    return this.page.evaluate(() => window.rifcatViewer.state);
  }

  sections() {
    return this.page.evaluate(() => window.rifcatViewer.sections());
  }

  reportDigest() {
    return this.page.evaluate(`(async () => { ${reportDigestScript} })()`);
  }

  async allProblems() {
    const violations = await this.page.evaluate(() => window.__violations);
    return [...this.problems, ...violations.map((v) => 'violation ' + v)];
  }
}

// WebKit's MiniBrowser under WebKitWebDriver; the caller runs under a
// display (xvfb-run).
export async function launchWebKit() {
  const {Builder} = require('selenium-webdriver');
  const port = 20000 + Math.floor(Math.random() * 20000);
  const server = spawn('WebKitWebDriver', ['--port=' + port], {stdio: 'ignore'});
  const url = `http://127.0.0.1:${port}`;
  let driver = null;
  for (let i = 0; i < 50 && !driver; i++) {
    await new Promise((r) => setTimeout(r, 200));
    try {
      driver = await new Builder().usingServer(url).withCapabilities({
        'browserName': 'MiniBrowser',
        'webkitgtk:browserOptions': {
          binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
          args: ['--automation'],
        },
      }).build();
    } catch (error) {
      if (i === 49) throw error;
    }
  }
  return {
    driver,
    async quit() {
      try {
        await driver.quit();
      } finally {
        server.kill();
      }
    },
  };
}

export class WebKitViewer {
  static async open(driver) {
    const v = new WebKitViewer();
    v.driver = driver;
    await driver.get(pageUrl);
    await driver.executeScript(`(${watchViolations})()`);
    return v;
  }

  async openFile(file) {
    const {By} = require('selenium-webdriver');
    const input = await this.driver.findElement(By.css('input[type=file]'));
    await input.sendKeys(file);
    await this.driver.wait(async () => ['done', 'failed'].includes(
        await this.driver.executeScript('return window.rifcatViewer.state')), 120000);
  }

  sections() {
    return this.driver.executeScript('return window.rifcatViewer.sections()');
  }

  reportDigest() {
    return this.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => { ${reportDigestScript} })().then(done, (e) => done({error: String(e)}));`);
  }

  async allProblems() {
    const violations = await this.driver.executeScript('return window.__violations');
    return violations.map((v) => 'violation ' + v);
  }
}

// The files the report tests open: the demo and every encoder-made case.
export function caseFiles() {
  const names = readFileSync(`${cases}/LIST`, 'utf8').split('\n').filter(Boolean);
  return [demo, ...names.map((n) => `${cases}/${n}`)];
}

// Walks the native output with the sections the page lists: each must have
// its header line, its content of `size` bytes and the empty line, or its
// error line, in order, and nothing may be left over.
export function checkSectionsAgree(sections, output, assert, file) {
  const utf8 = new TextDecoder();
  let at = 0;
  const line = () => {
    const end = output.indexOf(10, at);
    const text = utf8.decode(output.subarray(at, end));
    at = end + 1;
    return text;
  };
  for (const s of sections) {
    if (s.name !== null) {
      // A name may hold line feeds of its own: its header is that many lines more.
      const lines = Array.from({length: s.name.split('\n').length}, line);
      assert.equal(lines.join('\n'), '== SECTION ' + s.name, file);
    }
    if (s.error === null) {
      at += s.size;
      assert.equal(utf8.decode(output.subarray(at, at + 2)), '\n\n', file);
      at += 2;
    } else {
      assert.equal(s.size, null, file);
      assert.equal(line(), 'Error decoding RIF section: ' + s.error, file);
    }
  }
  assert.equal(at, output.length, `${file}: output left over`);
}

// A browser and the viewer in it for the tests of one suite: launched before
// them and closed after. The fields are set once the suite runs.
// A folder for a browser's downloads, removed once the suite is done.
export function downloadsFolder() {
  const folder = mkdtempSync(`${tmpdir()}/rifcat-downloads-`);
  after(() => rmSync(folder, {recursive: true, force: true}));
  return folder;
}

export function viewerFor(kind, options = {}) {
  const context = {browser: null, viewer: null};
  before(async () => {
    context.browser = await launchPuppeteer(kind, options);
    context.viewer = await PuppeteerViewer.open(context.browser, kind);
  });
  after(async () => {
    await context.browser?.close();
  });
  return context;
}

// Opens `file` in `viewer` and checks that report() is the native output,
// byte for byte, and that sections() agrees with it.
export async function assertReportMatches(viewer, file, assert) {
  await viewer.openFile(file);
  const want = nativeReport(file);
  const got = await viewer.reportDigest();
  assert.equal(got.error, undefined, file);
  assert.equal(got.length, want.length, file);
  if (got.base64 !== null) {
    assert.deepEqual(Buffer.from(got.base64, 'base64'), want, file);
  }
  assert.equal(got.sha256, sha256(want), file);
  checkSectionsAgree(await viewer.sections(), want, assert, file);
}

// The rows of compare-a.rif against compare-b.rif: positions in A and B.
export const compareRows = [
  {a: 1, b: 1, status: 'changed'},   // system resource print: two lines changed, one added
  {a: 2, b: 2, status: 'same'},      // interface print
  {a: 3, b: 0, status: 'only-a'},    // ip address print
  {a: 4, b: 0, status: 'only-a'},    // old name ...
  {a: 0, b: 3, status: 'only-b'},    // ... is new name
  {a: 5, b: 4, status: 'same'},      // log print, the first
  {a: 6, b: 5, status: 'changed'},   // log print, the second
  {a: 7, b: 0, status: 'only-a'},    // log print, the third
  {a: 0, b: 6, status: 'only-b'},    // added section
  {a: 8, b: 7, status: 'failed'},    // routing table fails in B
  {a: 9, b: 8, status: 'changed'},   // binary blob
  {a: 10, b: 9, status: 'changed'},  // no newline
];

/**
 * A folder of its own for a test file's support files, removed after it,
 * and what writes one there with the project's make-rif: `name`, of
 * `sections`, each a name and a text; it gives the file's path.
 * @param {string} prefix
 */
export function rifMaker(prefix) {
  const folder = mkdtempSync(`${tmpdir()}/${prefix}`);
  after(() => rmSync(folder, {recursive: true, force: true}));
  return (name, sections) => {
    const args = [`${folder}/${name}`];
    sections.forEach(([section, text], k) => {
      writeFileSync(`${folder}/${name}-${k}.txt`, text);
      args.push(section, `${folder}/${name}-${k}.txt`);
    });
    const r = spawnSync(process.env.RIFCAT_MAKE_RIF, args, {stdio: ['ignore', 'ignore', 'inherit']});
    if (r.status !== 0) throw new Error(`make-rif exited ${r.status}`);
    return args[0];
  };
}
