// axe-core over the page in Chromium and Firefox, in both themes, with a
// file open that has a failed section, a section selected, a search with
// hits, the log past its last error, the log's groups at their first, the
// log's rows at 320 px past their last, a table's row chosen there, the
// overview's line of what the router is at 320 px, the section list moved
// by its keys, the hex view and the help, the dialog of a copy to share, and two
// files compared with a diff shown and by record: it must find no
// violations.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {before, describe, test} from 'node:test';

import {cases, demo, puppeteerBrowsers, viewerFor} from './harness.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

for (const kind of puppeteerBrowsers) {
  describe(`${kind} accessibility`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    const page = () => viewer.page;

    // The violations axe finds, each as its rule and the nodes it names.
    const violations = async () => {
      if (!(await page().evaluate(() => typeof window.axe === 'object'))) {
        await page().evaluate(axeSource);
      }
      const found = await page().evaluate(async () => {
        const result = await window.axe.run(document, {resultTypes: ['violations']});
        return result.violations.map((v) => v.id + ': ' +
            v.nodes.map((n) => n.target.join(' ') + ' (' + n.failureSummary.split('\n').pop().trim() + ')')
                .join(', '));
      });
      return found;
    };

    for (const theme of ['light', 'dark']) {
      test(`${theme}: a file with a failed section, a selection and a search`, async () => {
        await page().evaluate((t) => {
          document.documentElement.dataset.theme = t;
        }, theme);
        await viewer.openFile(demo);
        await page().$$eval('.option', (els) => els[1].click());
        await page().waitForSelector('#option-1[aria-selected="true"]');
        await page().evaluate(() => window.rifcatViewer.search('ether'));
        await page().waitForSelector('#view-rows mark.current');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: the overview, the log and an export's outline`, async () => {
        await viewer.openFile(`${cases}/story.rif`);
        await page().waitForSelector('#overview .latest');
        assert.deepEqual(await violations(), []);
        await page().click('#show-log');
        await page().waitForSelector('#log-rows .log-row');
        // The entry chosen, whole, and a bound that is no time, marked.
        await page().waitForSelector('#log-entry:not([hidden])');
        assert.deepEqual(await violations(), []);
        await page().type('#log-from', 'yesterday');
        await page().waitForSelector('#log-from[aria-invalid="true"]');
        assert.deepEqual(await violations(), []);
        await page().$eval('#log-from', (e) => {
          e.value = '';
        });
        await page().$$eval('.option', (els) => els[6].click());
        await page().waitForSelector('#outline:not([hidden]) .jump');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: at 420 px a log of many years, past its last error, and a line gone to from the overview`, async () => {
        await page().setViewport({width: 420, height: 800});
        await viewer.openFile(`${cases}/no-clock.rif`);
        await page().waitForSelector('#show-log:not([disabled])');
        await page().click('#show-log');
        await page().waitForSelector('.log-row.current');
        await page().keyboard.press('e');
        await page().waitForFunction(() => document.getElementById('log-said').textContent === 'No later error');
        assert.deepEqual(await violations(), []);
        await page().click('#show-overview');
        await page().waitForSelector('#overview:not([hidden]) .latest .jump');
        await page().click('#overview .latest .jump');
        await page().waitForSelector('#view:not([hidden]) .row.target');
        assert.deepEqual(await violations(), []);
        await page().setViewport({width: 1200, height: 800});
      });

      test(`${theme}: at 320 px the overview's line of what the router is, and the section list moved by its keys`, async () => {
        await page().setViewport({width: 320, height: 800});
        await viewer.openFile(`${cases}/findings.rif`);
        await page().waitForSelector('#overview .overview-router .jump');
        await page().waitForSelector('#overview .finding-list');
        assert.deepEqual(await violations(), []);
        await page().focus('#list');
        await page().keyboard.press('ArrowDown');
        await page().keyboard.press('ArrowDown');
        await page().waitForSelector('#list[aria-activedescendant="option-1"] #option-1[aria-selected="true"]');
        await page().waitForSelector('#view:not([hidden]) #view-rows .row');
        assert.deepEqual(await violations(), []);
        await page().setViewport({width: 1200, height: 800});
      });

      test(`${theme}: at 320 px the log's rows of three lines moved by its keys to its end, and a table's row chosen`, async () => {
        await page().setViewport({width: 320, height: 600});
        await viewer.openFile(`${cases}/story.rif`);
        await page().click('#show-log');
        await page().waitForSelector('.log-row.current');
        await page().keyboard.press('End');
        await page().keyboard.press('ArrowDown');
        await page().waitForFunction(() => document.getElementById('log-said').textContent === 'No later entry');
        assert.deepEqual(await violations(), []);
        await viewer.openFile(`${cases}/records.rif`);
        await page().$$eval('.option', (els) => els[0].click());
        await page().waitForSelector('#table-toggle-label:not([hidden])');
        if (!(await page().$eval('#table-toggle', (e) => e.checked))) await page().click('#table-toggle');
        await page().waitForSelector('#table:not([hidden]) .table-row');
        await page().$$eval('#table-rows .table-row', (rows) => rows[1].click());
        await page().waitForSelector('#table-entry:not([hidden])');
        assert.deepEqual(await violations(), []);
        await page().setViewport({width: 1200, height: 800});
      });

      test(`${theme}: the overview with its findings, each a link to its lines`, async () => {
        await viewer.openFile(`${cases}/findings.rif`);
        await page().waitForSelector('#overview .finding-list');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: the overview of a file with no clock and entries from before it was set`, async () => {
        await viewer.openFile(`${cases}/no-clock.rif`);
        await page().waitForSelector('#overview-before-clock');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: the log grouped by message, and a group's entries`, async () => {
        await viewer.openFile(`${cases}/groups.rif`);
        await page().click('#show-log');
        await page().waitForSelector('#log-rows .log-row');
        await page().click('#log-as-groups');
        await page().waitForSelector('#groups-rows .group-row');
        await page().click('#groups-rows .group-row');
        await page().waitForSelector('#groups-rows .group-row.current');
        assert.deepEqual(await violations(), []);
        // The focused groups, their chosen row the active descendant, at
        // the first: a key that goes on says so.
        await page().focus('#groups-scroll');
        await page().keyboard.press('Home');
        await page().waitForFunction(() => document.getElementById('log-said').textContent === 'No message above this one');
        assert.deepEqual(await violations(), []);
        await page().keyboard.press('Enter');
        await page().waitForSelector('#log-shape:not([hidden])');
        await page().waitForSelector('#log-rows .log-row');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: a table of records, sorted and with a row chosen`, async () => {
        await viewer.openFile(`${cases}/records.rif`);
        await page().$$eval('.option', (els) => els[0].click());
        await page().waitForSelector('#table-toggle-label:not([hidden])');
        if (!(await page().$eval('#table-toggle', (e) => e.checked))) await page().click('#table-toggle');
        await page().waitForSelector('#table:not([hidden]) .table-row');
        await page().$$eval('#table-head button', (bs) => bs[3].click());
        // Sorted by name once the engine has answered.
        await page().waitForFunction(() =>
          document.querySelector('#table-rows .table-row')?.children[3].textContent === 'bridge');
        await page().$$eval('#table-rows .table-row', (rows) => rows[1].click());
        await page().waitForSelector('#table-rows .table-row.current');
        assert.deepEqual(await violations(), []);
      });

      test(`${theme}: the hex view and the help`, async () => {
        await viewer.openFile(`${cases}/binary.rif`);
        await page().$$eval('.option', (els) => els[0].click());
        await page().waitForSelector('#view-rows .row.hex');
        await page().click('#help-button');
        assert.deepEqual(await violations(), []);
        await page().click('#help-close');
      });

      test(`${theme}: the dialog of a copy to share, ready and failed`, async () => {
        const said = () => page().waitForFunction(() =>
          /^Ready to save|^No copy/.test(document.getElementById('redact-summary').textContent));
        // A section left out, listed under the summary.
        await viewer.openFile(`${cases}/binary.rif`);
        await page().click('#save-redacted');
        await said();
        await page().waitForSelector('#redact-left-out:not([hidden]) li');
        assert.deepEqual(await violations(), []);
        await page().click('#redact-cancel');
        await viewer.openFile(`${cases}/no-sections.txt`);
        await page().click('#save-redacted');
        await said();
        assert.deepEqual(await violations(), []);
        await page().click('#redact-cancel');
      });

      test(`${theme}: two files compared, a diff shown`, async () => {
        await viewer.openFile(demo);
        const input = await page().$('#compare-file');
        await input.uploadFile(demo.replace(/demo\.rif$/, 'demo-after.rif'));
        await page().waitForFunction(() => window.rifcatViewer.comparing === 'done');
        await page().$$eval('.option', (els) => els[1].click());
        await page().waitForSelector('#diff-rows .row.added');
        await page().click('#change-next');
        await page().waitForSelector('#diff-rows .row.current');
        assert.deepEqual(await violations(), []);
        await page().click('#side-b');
        await page().waitForSelector('#view-rows .row');
        assert.deepEqual(await violations(), []);
        await page().click('#close-compare');
      });

      test(`${theme}: two files compared by record, each record's places links to its lines`, async () => {
        await viewer.openFile(`${cases}/records-a.rif`);
        const input = await page().$('#compare-file');
        await input.uploadFile(`${cases}/records-b.rif`);
        await page().waitForFunction(() => window.rifcatViewer.comparing === 'done');
        await page().$$eval('.option', (els) => els[0].click());
        await page().waitForSelector('#record-changes:not([hidden]) .jump-line');
        assert.deepEqual(await violations(), []);
        await page().click('#close-compare');
      });
    }
  });
}
