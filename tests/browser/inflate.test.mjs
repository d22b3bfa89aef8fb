// A large section's stream inflated by the browser's own inflater, in
// Chromium and Firefox, where the page is told to use it (it does not by
// default: the engines measured faster): the report is the native binary's,
// byte for byte, whether the browser inflated the stream or gave way to the
// engine's, and the browser inflates only the stream it can inflate
// exactly. Without it, the browser inflates nothing.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {assertReportMatches, cases, puppeteerBrowsers, viewerFor} from './harness.mjs';
import {inflateCases} from './inflate_cases.mjs';

for (const kind of puppeteerBrowsers) {
  describe(`${kind} the browser's inflater`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    test('by default the engines inflate every section', async () => {
      await assertReportMatches(viewer, `${cases}/inflate-good.rif`, assert);
      assert.equal(await viewer.page.evaluate(() => window.rifcatViewer.inflatedByBrowser), 0);
      await viewer.page.evaluate(() => (window.rifcatViewer.browserInflater = true));
    });
    for (const [name, inflated] of inflateCases) {
      test(name, async () => {
        await assertReportMatches(viewer, `${cases}/${name}`, assert);
        assert.equal(await viewer.page.evaluate(() => window.rifcatViewer.inflatedByBrowser), inflated);
        assert.deepEqual(await viewer.allProblems(), []);
      });
    }
    test('a large section handed to its engine in pieces while it is framed gives the same bytes', async () => {
      await viewer.page.evaluate(() => {
        window.rifcatViewer.browserInflater = false;
        window.rifcatViewer.textPieces = 65536;
      });
      for (const [name] of inflateCases) await assertReportMatches(viewer, `${cases}/${name}`, assert);
      assert.deepEqual(await viewer.allProblems(), []);
      await viewer.page.evaluate(() => (window.rifcatViewer.textPieces = 0));
    });
  });
}
