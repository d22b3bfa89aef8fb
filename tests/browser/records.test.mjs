// The records of every section in Chromium and Firefox: the model that the
// Python module gives (tests/records_expected.json), from the engine's C++.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {before, describe, test} from 'node:test';

import {cases, puppeteerBrowsers, viewerFor} from './harness.mjs';

const expected = JSON.parse(readFileSync(new URL('../records_expected.json', import.meta.url), 'utf8'));

for (const kind of puppeteerBrowsers) {
  describe(`${kind} records`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    test('records() gives each section\'s records as the module does', async () => {
      await viewer.openFile(`${cases}/records.rif`);
      const got = await viewer.page.evaluate(async (n) => {
        const out = {};
        for (let i = 1; i <= n; i++) out[i] = await window.rifcatViewer.records(i);
        return out;
      }, Object.keys(expected).length);
      assert.deepEqual(got, expected);
      await assert.rejects(viewer.page.evaluate(() => window.rifcatViewer.records(99)), /no section 99/);
    });
  });
}
