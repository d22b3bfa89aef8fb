// The viewer in WebKit, the engine of Safari, through WebKitWebDriver: the
// demo and every encoder-made case, opened through the file input, must give
// the native binary's output; search, saving and a copy to share are used as a person would. Here the page itself must
// read the file and hand the worker its bytes, since a WebKit worker cannot read a File.
import assert from 'node:assert/strict';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {after, before, describe, test} from 'node:test';

import {assertReportMatches, caseFiles, cases, compareRows, launchWebKit, nativeReport,
  WebKitViewer} from './harness.mjs';
import {inflateCases} from './inflate_cases.mjs';
import {expectedFindings, expectedOrder, expectedStory, findingsFile, storyFile} from './story_cases.mjs';
import {values, writeRedactCase} from '../web/redact_cases.mjs';

describe('webkit', {timeout: 600000}, () => {
  let webkit;
  let viewer;
  // WebKit's downloads are the browser's own; what the page hands them is
  // caught here: each Blob it makes a URL for, and the name it downloads.
  // Caught anew, what was caught before is forgotten.
  const catchSaves = () => webkit.driver.executeScript(`
    if (window.__saved) {
      window.__saved = [];
      return;
    }
    window.__saved = [];
    const make = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
      const url = make(blob);
      window.__saved.push({url, blob, name: null});
      return url;
    };
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      const saved = window.__saved.find((s) => s.url === this.href);
      if (saved) {
        saved.name = this.download;
        return;
      }
      return click.call(this);
    };`);
  const savedBytes = (i) => webkit.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const saved = window.__saved[${i}];
    saved.blob.arrayBuffer().then((b) => {
      const bytes = new Uint8Array(b);
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      done({name: saved.name, base64: btoa(s)});
    });`);
  before(async () => {
    webkit = await launchWebKit();
    viewer = await WebKitViewer.open(webkit.driver);
  });
  after(async () => {
    await webkit?.quit();
  });

  test('report() is the native output, byte for byte, and sections() agrees', async () => {
    for (const file of caseFiles()) await assertReportMatches(viewer, file, assert);
  });

  test('a large stream is inflated by the browser only where it can be, exactly', async () => {
    await webkit.driver.executeScript('window.rifcatViewer.browserInflater = true');
    for (const [name, inflated] of inflateCases) {
      await assertReportMatches(viewer, `${cases}/${name}`, assert);
      assert.equal(await webkit.driver.executeScript('return window.rifcatViewer.inflatedByBrowser'), inflated, name);
    }
    await webkit.driver.executeScript('window.rifcatViewer.browserInflater = false');
  });

  test('search finds the hits and moves through them', async () => {
    const {By, Key} = createRequire(import.meta.url)('../../web/node_modules/selenium-webdriver');
    await viewer.openFile(caseFiles()[0]);
    const box = await webkit.driver.findElement(By.id('search'));
    await box.sendKeys('ether', Key.ENTER);
    const status = () => webkit.driver.executeScript(
        'return document.getElementById("search-status").textContent');
    await webkit.driver.wait(async () => /^1 of 11 hits in 2 sections$/.test(await status()), 20000);
    await box.sendKeys(Key.ENTER);
    assert.equal(await status(), '2 of 11 hits in 2 sections');
    // The hit is marked once its rows are drawn, which may take a while
    // on a loaded machine.
    const current = () => webkit.driver.executeScript(
        'return document.querySelector("#view-rows mark.current")?.textContent');
    await webkit.driver.wait(async () => (await current()) === 'ether', 20000);
  });

  test('Save section and Save as text hand the download the exact bytes', async () => {
    const {By} = createRequire(import.meta.url)('../../web/node_modules/selenium-webdriver');
    const demo = caseFiles()[0];
    await viewer.openFile(demo);
    await catchSaves();
    // The list may be drawn again between finding an option and clicking
    // it: the option is found and clicked at once, in the page.
    await webkit.driver.executeScript('document.querySelectorAll(".option")[1].click()');
    await (await webkit.driver.findElement(By.id('save'))).click();
    // The content comes from the engine that keeps it, after the click.
    await webkit.driver.wait(async () => (await webkit.driver.executeScript(
        'return window.__saved.length')) === 1, 10000);
    const section = await savedBytes(0);
    const want = nativeReport(demo);
    const start = want.indexOf('== SECTION export\n') + '== SECTION export\n'.length;
    assert.equal(section.name, 'export.txt');
    assert.deepEqual(Buffer.from(section.base64, 'base64'), want.subarray(start, start + 600));
    await (await webkit.driver.findElement(By.id('save-report'))).click();
    await webkit.driver.wait(async () => (await webkit.driver.executeScript(
        'return window.__saved.length')) === 2, 10000);
    const whole = await savedBytes(1);
    assert.equal(whole.name, 'demo.rif.txt');
    assert.deepEqual(Buffer.from(whole.base64, 'base64'), want);
  });

  test('a copy to share, made and saved with the keys, holds no secret', async () => {
    const {By, Key} = createRequire(import.meta.url)('../../web/node_modules/selenium-webdriver');
    const driver = webkit.driver;
    const scratch = mkdtempSync(`${tmpdir()}/rifcat-redact-`);
    try {
      await viewer.openFile(writeRedactCase(scratch));
      await catchSaves();
      const said = () => driver.executeScript('return document.getElementById("redact-summary").textContent');
      await (await driver.findElement(By.id('save-redacted'))).sendKeys(Key.ENTER);
      await driver.wait(async () => /^Ready to save/.test(await said()), 60000);
      await (await driver.findElement(By.id('redact-users'))).sendKeys(Key.SPACE);
      await driver.wait(async () => / users in 2 of 6 sections/.test(await said()), 60000);
      await (await driver.findElement(By.id('redact-save'))).sendKeys(Key.ENTER);
      await driver.wait(async () => (await driver.executeScript('return window.__saved.length')) === 1, 10000);
      const copy = await savedBytes(0);
      assert.equal(copy.name, 'secrets-redacted.rif');
      const path = `${scratch}/copy.rif`;
      writeFileSync(path, Buffer.from(copy.base64, 'base64'));
      const text = nativeReport(path).toString();
      assert.doesNotMatch(text, /Error decoding RIF section/);
      assert.match(text, /\n== SECTION redacted\n[^]*chosen: secrets users\n[^]*\n\n$/);
      for (const value of [...values.secrets, ...values.users]) assert.ok(!text.includes(value), value);
      assert.equal(await driver.executeScript('return document.activeElement.id'), 'save-redacted');
    } finally {
      rmSync(scratch, {recursive: true, force: true});
    }
  });

  test('no CSP violation happened', async () => {
    assert.deepEqual(await viewer.allProblems(), []);
  });

  test('comparing two files gives the rows by name and occurrence', async () => {
    const {By} = createRequire(import.meta.url)('../../web/node_modules/selenium-webdriver');
    await viewer.openFile(`${cases}/compare-a.rif`);
    await (await webkit.driver.findElement(By.id('compare-file'))).sendKeys(`${cases}/compare-b.rif`);
    await webkit.driver.wait(async () =>
      (await webkit.driver.executeScript('return window.rifcatViewer.comparing')) === 'done', 60000);
    const rows = await webkit.driver.executeScript('return window.rifcatViewer.comparison()');
    assert.deepEqual(rows.map(({a, b, status}) => ({a, b, status})), compareRows);
    assert.deepEqual(rows.map(({added, removed}) => [added, removed]).filter(([x, y]) => x + y > 0),
        [[3, 2], [1, 1], [1, 1]]);
    assert.deepEqual(await viewer.allProblems(), []);
  });

  test('in a narrow window the views draw only the rows in sight', async () => {
    const driver = webkit.driver;
    const rect = await driver.manage().window().getRect();
    await driver.manage().window().setRect({width: 420, height: 700});
    try {
      const width = await driver.executeScript('return window.innerWidth');
      // WebKitGTK may keep a window a little wider than asked; it is narrow all the same.
      assert.ok(width <= 700, `the window is ${width} px wide`);
      const count = (selector) => driver.executeScript(`return document.querySelectorAll('${selector}').length`);
      await viewer.openFile(`${cases}/many-lines.rif`);
      await driver.executeScript('document.querySelector(".option").click()');
      await driver.wait(async () => await count('#view-rows .row') > 0, 20000);
      const lines = await count('#view-rows .row');
      assert.ok(lines < 120, `${lines} lines drawn`);
      await viewer.openFile(`${cases}/log-100000.rif`);
      await driver.wait(async () => await driver.executeScript('return !document.getElementById("show-log").disabled'), 20000);
      await driver.executeScript('document.getElementById("show-log").click()');
      await driver.wait(async () => await count('#log-rows .log-row') > 0, 20000);
      const entries = await count('#log-rows .log-row');
      assert.ok(entries < 120, `${entries} entries drawn`);
      assert.equal(await driver.executeScript('return document.activeElement.id'), 'log-scroll');
      assert.ok(await driver.executeScript('return document.documentElement.scrollWidth <= window.innerWidth'));
      // Grouped by message, as lazily: the generated log's few messages,
      // with their counts.
      await driver.executeScript('document.getElementById("log-as-groups").click()');
      const said = () => driver.executeScript('return document.getElementById("log-count").textContent');
      await driver.wait(async () => / in 100\D?000 entries$/.test(await said()), 60000).catch(async (e) => {
        throw new Error(`${e.message}: the log says "${await said()}"`);
      });
      const groups = await count('#groups-rows .group-row');
      assert.ok(groups > 0 && groups < 120, `${groups} groups drawn`);
      assert.equal(await driver.executeScript('return document.activeElement.id'), 'groups-scroll');
      assert.ok(await driver.executeScript('return document.documentElement.scrollWidth <= window.innerWidth'));
    } finally {
      await driver.manage().window().setRect(rect);
    }
  });

  test('story() and entries() tell the file\'s story', async () => {
    await viewer.openFile(storyFile);
    const asked = (script) => webkit.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      ${script}.then(done, (e) => done({error: String(e)}));`);
    assert.deepEqual(await asked('window.rifcatViewer.story()'), expectedStory);
    const all = await asked('window.rifcatViewer.entries({})');
    assert.deepEqual(all.entries.map((e) => [e.section, e.line, e.time]), expectedOrder);
    await viewer.openFile(findingsFile);
    assert.deepEqual(await asked('window.rifcatViewer.findings()'), expectedFindings);
  });
});
