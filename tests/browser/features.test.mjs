// The viewer's other features in Chromium and Firefox, used as a person
// uses them: saving (the downloads are compared with the native binary's
// output), deep links with Back and Forward, the keyboard, the theme, the
// roles and labels, and sections too large to hold, up to 4 GiB.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {caseFiles, cases, downloaded, downloadsFolder, nativeReport, pageUrl, puppeteerBrowsers,
  sha256, viewerFor} from './harness.mjs';

for (const kind of puppeteerBrowsers) {
  describe(`${kind} features`, {timeout: 900000}, () => {
    const folder = downloadsFolder();
    const context = viewerFor(kind, {downloads: folder});
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    const page = () => viewer.page;
    const title = () => page().$eval('#content-title', (e) => e.textContent.split(' — ')[0]);
    const clickOption = async (i) => {
      await page().$$eval('.option', (els, i) => els[i].click(), i);
    };
    const content = (file, name) => {
      const out = nativeReport(file);
      const header = Buffer.from(`== SECTION ${name}\n`);
      const start = out.indexOf(header) + header.length;
      const end = out.indexOf('\n\n== SECTION', start);
      return out.subarray(start, end < 0 ? out.length - 2 : end);
    };

    test('Save section and Save as text download the exact bytes', async () => {
      const demo = caseFiles()[0];
      await viewer.openFile(demo);
      await clickOption(1);
      await page().click('#save');
      assert.deepEqual(await downloaded(folder, 'export.txt'), content(demo, 'export'));
      await page().click('#save-report');
      assert.deepEqual(await downloaded(folder, 'demo.rif.txt'), nativeReport(demo));
    });

    test('Copy says what it copied, a hex section saves as .bin, and the help opens at its start', async () => {
      await viewer.openFile(caseFiles()[0]);
      await clickOption(1);
      await page().waitForSelector('#view-rows .row');
      await page().click('#copy');
      await page().waitForFunction(() => /^Copied /.test(document.getElementById('save-status').textContent));
      assert.equal(await page().$eval('#save-status', (e) => e.textContent),
          `Copied ${content(caseFiles()[0], 'export').length.toLocaleString('en-US')} bytes of export.`);
      await viewer.openFile(`${cases}/binary.rif`);
      await clickOption(0);
      await page().waitForSelector('#view-rows .row.hex');
      await page().click('#save');
      assert.ok((await downloaded(folder, 'binary.bin')).length > 0);
      await page().setViewport({width: 420, height: 500});
      await page().click('#help-button');
      assert.deepEqual(await page().$eval('#help', (e) => [e.scrollTop, e.scrollHeight > e.clientHeight]), [0, true]);
      await page().click('#help-close');
      await page().setViewport({width: 1200, height: 800});
    });

    test('at every width the views draw only the rows in sight, and an overview link shows its line', async () => {
      const inSight = (rows) => page().$$eval(rows, (els) => els.length);
      for (const width of [320, 420, 700, 1400]) {
        await page().setViewport({width, height: 700});
        await viewer.openFile(`${cases}/many-lines.rif`);
        await clickOption(0);
        await page().waitForSelector('#view-rows .row');
        const lines = await inSight('#view-rows .row');
        assert.ok(lines > 0 && lines < 120, `${width} px: ${lines} lines drawn`);
        await viewer.openFile(`${cases}/log-100000.rif`);
        await page().waitForSelector('#overview .latest .jump');
        // The latest error's line, deep in its section, is drawn in sight.
        await page().$eval('#overview .latest .jump', (b) => b.click());
        await page().waitForFunction(() => {
          const row = document.querySelector('#view-rows .row.target');
          const view = document.getElementById('view').getBoundingClientRect();
          const r = row?.getBoundingClientRect();
          return r && r.top >= view.top && r.bottom <= view.bottom && document.activeElement?.id === 'view' &&
            r.top >= 0 && r.bottom <= window.innerHeight;
        });
        await page().click('#show-log');
        await page().waitForSelector('#log-rows .log-row');
        const entries = await inSight('#log-rows .log-row');
        assert.ok(entries > 0 && entries < 120, `${width} px: ${entries} entries drawn`);
        assert.ok(await page().evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${width} px`);
        // As many groups of messages as entries, across two sections.
        await viewer.openFile(`${cases}/many-groups.rif`);
        await page().waitForSelector('#overview .facts, #overview p');
        await page().click('#show-log');
        await page().waitForSelector('#log-rows .log-row');
        await page().click('#log-as-groups');
        await page().waitForFunction(() =>
          document.getElementById('log-count').textContent === '20,000 messages in 20,000 entries');
        const groups = await inSight('#groups-rows .group-row');
        assert.ok(groups > 0 && groups < 120, `${width} px: ${groups} groups drawn`);
        assert.ok(await page().evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), `${width} px`);
      }
      await page().setViewport({width: 1200, height: 800});
    });

    test('saved names are made safe', async () => {
      await viewer.openFile(`${cases}/unsafe-name.rif`);
      const names = [];
      for (const [i, want] of ['_etc_pass_wd_x.txt', 'section-2.txt', 'section-3.txt'].entries()) {
        await clickOption(i);
        await page().click('#save');
        assert.deepEqual(await downloaded(folder, want), Buffer.from('abc'), want);
        names.push(want);
      }
      await viewer.openFile(`${cases}/empty-name.rif`);
      await clickOption(0);
      await page().click('#save');
      assert.deepEqual(await downloaded(folder, 'section-1.txt'), Buffer.from('abc'));
    });

    test('the fragment names the section and the search; Back and Forward follow', async () => {
      await page().goto(pageUrl + '#s=2&q=ether');
      await viewer.openFile(caseFiles()[0]);
      await page().waitForFunction(() =>
        /^\d+ of 11 hits/.test(document.getElementById('search-status').textContent));
      assert.equal(await title(), 'export');
      assert.equal(await page().$eval('#search', (e) => e.value), 'ether');
      await clickOption(3);
      assert.equal(await page().evaluate(() => location.hash), '#s=4&q=ether');
      await page().evaluate(() => history.back());
      await page().waitForFunction(() => location.hash === '#s=2&q=ether');
      await page().waitForFunction(() =>
        document.getElementById('content-title').textContent.startsWith('export'));
      await page().evaluate(() => history.forward());
      await page().waitForFunction(() =>
        document.getElementById('content-title').textContent.startsWith('log print (copy)'));
    });

    test('the keyboard moves between sections and works the search box', async () => {
      await page().goto(pageUrl);
      await viewer.openFile(caseFiles()[0]);
      await clickOption(0);
      const press = async (key) => {
        await page().keyboard.press(key);
        return title();
      };
      assert.equal(await press('j'), 'export');
      assert.equal(await press('ArrowDown'), 'log print');
      assert.equal(await press('k'), 'export');
      assert.equal(await press('End'), 'log print (copy)');
      assert.equal(await press('Home'), 'system resource print');
      await page().keyboard.press('/');
      assert.equal(await page().evaluate(() => document.activeElement.id), 'search');
      await page().keyboard.type('ether');
      await page().keyboard.press('Escape');
      assert.equal(await page().$eval('#search', (e) => e.value), '');
      assert.equal(await page().evaluate(() => document.activeElement.id), 'list');
      // Letters typed into a text box stay there.
      await page().focus('#filter');
      await page().keyboard.type('jk');
      assert.equal(await page().$eval('#filter', (e) => e.value), 'jk');
      assert.equal(await title(), 'system resource print');
    });

    test('the theme toggle is remembered', async () => {
      await page().goto(pageUrl);
      const theme = () => page().evaluate(() => document.documentElement.dataset.theme || '');
      await page().click('#theme');
      const first = await theme();
      assert.ok(['light', 'dark'].includes(first));
      await page().reload();
      assert.equal(await theme(), first);
      await page().click('#theme');
      assert.notEqual(await theme(), first);
    });

    test('roles and labels', async () => {
      await page().goto(pageUrl);
      await viewer.openFile(caseFiles()[0]);
      await clickOption(1);
      await page().waitForSelector('#option-1[aria-selected="true"]', {timeout: 5000});
      const a11y = await page().evaluate(() => {
        const named = (el) => (el.getAttribute('aria-label') || el.labels?.[0]?.textContent ||
            el.textContent || '').trim() !== '';
        return {
          list: document.getElementById('list').getAttribute('role'),
          options: [...document.querySelectorAll('.option')].map((o) =>
            o.getAttribute('role') + ':' + o.getAttribute('aria-selected')),
          active: document.getElementById('list').getAttribute('aria-activedescendant'),
          progress: document.getElementById('progress').getAttribute('role'),
          progressValue: document.getElementById('progress').getAttribute('aria-valuenow'),
          size: String(document.getElementById('progress').max),
          unnamed: [...document.querySelectorAll('button, input')]
              .filter((el) => !named(el)).map((el) => el.id || el.outerHTML),
        };
      });
      assert.equal(a11y.list, 'listbox');
      assert.deepEqual(a11y.options, ['option:false', 'option:true', 'option:false', 'option:false']);
      assert.equal(a11y.active, 'option-1');
      assert.equal(a11y.progress, 'progressbar');
      assert.equal(a11y.progressValue, a11y.size);
      assert.deepEqual(a11y.unnamed, []);
    });

    test('a section past the per-section limit is listed, checked once, and saved again', async () => {
      const file = `${cases}/bomb-600m.rif`;
      await viewer.openFile(file);
      assert.equal(await viewer.state(), 'done');
      assert.deepEqual(await viewer.sections(), [{name: 'zeros', size: 600 * 2 ** 20, error: null}]);
      assert.equal(await page().$eval('.option .detail', (e) => e.textContent), '600 MiB, not held');
      await clickOption(0);
      assert.match(await page().$eval('#note', (e) => e.textContent), /629,145,600 bytes/);
      // Where the browser has the File System Access API, the page would ask
      // for a place to save; the tests take the other path, a Blob.
      await page().evaluate(() => {
        window.showSaveFilePicker = undefined;
      });
      await page().click('#save');
      await page().waitForFunction(() =>
        /^Saved zeros/.test(document.getElementById('save-status').textContent), {timeout: 300000});
      const saved = await downloaded(folder, 'zeros', {whole: false});
      assert.deepEqual(saved, {size: 600 * 2 ** 20, sha256: sha256(Buffer.alloc(600 * 2 ** 20))});
      // The report cannot be held either: a clear failure, not a crash.
      await page().click('#save-report');
      assert.match(await page().$eval('#save-status', (e) => e.textContent),
          /^The report cannot be given: section 1 \(zeros, 600 MiB\) is larger than the page holds/);
      await page().type('#search', 'zero');
      await page().keyboard.press('Enter');
      await page().waitForFunction(() =>
        /1 section not searched/.test(document.getElementById('search-status').textContent));
    });

    test('a 4 GiB section opens without harm', async () => {
      await viewer.openFile(`${cases}/bomb-4.rif`);
      assert.equal(await viewer.state(), 'done');
      assert.deepEqual(await viewer.sections(), [{name: 'zeros', size: 4294967296, error: null}]);
      await clickOption(0);
      assert.equal(await title(), 'zeros');
      assert.equal(await page().evaluate(() => 6 * 7), 42);
    });

    test('no request left the page, and no CSP violation or page error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
