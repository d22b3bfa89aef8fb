// What the page does when things go wrong, in Chromium and Firefox: every
// failure ends in words on the page, and opening a file ends the old one
// completely, whether it was loading, done or being compared. A fault is
// injected into an engine's worker in Chromium, whose workers the tests can
// reach. Nothing may end in a page error or an error in the console.
import assert from 'node:assert/strict';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {after, before, describe, test} from 'node:test';

import {caseFiles, cases, compareRows, downloaded, downloadsFolder, nativeReport, puppeteerBrowsers,
  viewerFor} from './harness.mjs';

const demo = caseFiles()[0];
const work = mkdtempSync(`${tmpdir()}/rifcat-failures-`);
after(() => rmSync(work, {recursive: true, force: true}));
// The demo's sections, then one of 1 GiB that takes long to decode.
const slow = `${work}/demo-then-bomb.rif`;
writeFileSync(slow, Buffer.concat([readFileSync(demo), readFileSync(`${cases}/bomb-1.rif`)]));

for (const kind of puppeteerBrowsers) {
  describe(`${kind} failures`, {timeout: 600000}, () => {
    const folder = downloadsFolder();
    const context = viewerFor(kind, {downloads: folder});
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    const page = () => viewer.page;
    const text = (selector) => page().$eval(selector, (e) => e.textContent);
    const clickOption = (i) => page().$$eval('.option', (els, i) => els[i].click(), i);
    const disabled = (ids) => page().evaluate((ids) => ids.map((id) => document.getElementById(id).disabled), ids);

    test('a file cancelled while it loads: its sections say their content is gone, and Save decodes again', async () => {
      await viewer.openFile(slow, {wait: false});
      await page().waitForFunction(() => window.rifcatViewer.sections().length >= 4, {polling: 20});
      await page().click('#cancel');
      assert.equal(await viewer.waitSettled(), 'failed');
      await clickOption(1);
      assert.match(await text('#note'), /did not finish, and the content of this section \(600 bytes\) is no longer held/);
      assert.deepEqual(await disabled(['copy', 'save', 'hex']), [true, false, true]);
      // The tests take the path without the File System Access API.
      await page().evaluate(() => {
        window.showSaveFilePicker = undefined;
      });
      await page().click('#save');
      const out = nativeReport(demo);
      const start = out.indexOf('== SECTION export\n') + '== SECTION export\n'.length;
      assert.deepEqual(await downloaded(folder, 'export'), out.subarray(start, start + 600));
      assert.match(await text('#save-status'), /^Saved export/);
      await assert.rejects(page().evaluate(() => window.rifcatViewer.report()), /no longer held/);
    });

    test('opening a file ends the one shown: nothing of it can be copied, saved or shown', async () => {
      await viewer.openFile(demo);
      await clickOption(1);
      await page().waitForSelector('#view:not([hidden]) .row');
      assert.deepEqual(await disabled(['copy', 'save', 'hex']), [false, false, false]);
      await viewer.openFile(`${cases}/good.rif`);
      assert.deepEqual(await disabled(['copy', 'save', 'hex']), [true, true, true]);
      assert.equal(await text('#content-title'), '');
      // The new file's overview stands in the pane.
      assert.deepEqual(await page().evaluate(() => ['note', 'view', 'overview'].map((id) =>
        document.getElementById(id).hidden)), [true, true, false]);
    });

    test('a comparison asked for while A loads is dropped when another file is opened as A', async () => {
      await viewer.openFile(`${cases}/bomb-1.rif`, {wait: false});
      const b = readFileSync(`${cases}/compare-b.rif`).toString('base64');
      await page().evaluate((b) => {
        window.__early = window.rifcatViewer.compareWith(Uint8Array.from(atob(b), (c) => c.charCodeAt(0)));
      }, b);
      await viewer.openFile(`${cases}/compare-a.rif`);
      await page().evaluate(() => window.__early);
      assert.equal(await page().evaluate(() => window.rifcatViewer.comparing), 'none');
      // The same comparison started afresh has every row.
      await page().evaluate((b) => window.rifcatViewer.compareWith(Uint8Array.from(atob(b), (c) => c.charCodeAt(0))), b);
      const rows = await page().evaluate(() => window.rifcatViewer.comparison());
      assert.deepEqual(rows.map(({a, b, status}) => ({a, b, status})), compareRows);
      // Done, with no row chosen: the pane no longer says B is being decoded.
      assert.equal(await text('#note'), 'Choose a row in the list to see how the two files differ there.');
      await page().evaluate(() => window.rifcatViewer.closeComparison());
    });

    if (kind === 'chromium') {
      // Each engine's worker throws once, as it posts its next answer.
      const injectFault = async () => {
        for (const worker of page().workers()) {
          await worker.evaluate(() => {
            const post = self.postMessage.bind(self);
            let armed = true;
            self.postMessage = (message, transfer) => {
              if (armed && message && message.type === 'reply') {
                armed = false;
                throw new Error('injected fault');
              }
              return post(message, transfer);
            };
          }).catch(() => {});  // a worker that has ended
        }
      };

      test('a request whose handler throws is answered with the error; the engine goes on', async () => {
        await page().evaluate(() => {
          window.rifcatViewer.poolSize = 1;
        });
        await viewer.openFile(demo);
        // The overview has read the file's story, with requests of its own.
        await page().waitForSelector('#overview h3');
        await injectFault();
        await clickOption(0);
        await page().waitForFunction(() => /could not be shown: injected fault/.test(
            document.getElementById('note').textContent), {polling: 20});
        await clickOption(1);
        await page().waitForSelector('#view:not([hidden]) .row');
        // The search too says what failed, then works once more.
        await injectFault();
        await assert.rejects(page().evaluate(() => window.rifcatViewer.search('ether')), /injected fault/);
        assert.equal(await text('#search-status'), 'The search could not be done: injected fault');
        const found = await page().evaluate(() => window.rifcatViewer.search('ether'));
        assert.ok(found.total > 0);
        await page().evaluate(() => {
          window.rifcatViewer.poolSize = 8;
        });
      });
    }

    test('no request left the page, and no CSP violation, page error or console error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
