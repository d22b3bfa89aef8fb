// The story of a file in Chromium and Firefox (WebKit's test asks the same
// of it): story() and entries() with each filter, on story.rif.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {puppeteerBrowsers, viewerFor} from './harness.mjs';
import {expectedOrder, expectedStory, queries, storyFile} from './story_cases.mjs';

for (const kind of puppeteerBrowsers) {
  describe(`${kind} story`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    test('story() tells the entries, the clock and the facts', async () => {
      await viewer.openFile(storyFile);
      assert.deepEqual(await viewer.page.evaluate(() => window.rifcatViewer.story()), expectedStory);
    });

    test('entries() in time order, with each filter', async () => {
      const all = await viewer.page.evaluate(() => window.rifcatViewer.entries({}));
      assert.equal(all.total, 8);
      assert.deepEqual(all.entries.map((e) => [e.section, e.line, e.time]), expectedOrder);
      assert.deepEqual(all.entries[3], {time: '2025-01-01T00:00:05', written: 'jan/01 00:00:05',
        topics: ['system', 'critical'], severity: 'critical',
        message: 'watchdog rebooted the router\n  after a kernel failure', section: 1, line: 2});
      assert.equal(all.entries[5].message, 'neighbor down\n  state Full to Down');
      for (const [query, want] of queries) {
        const got = await viewer.page.evaluate((q) => window.rifcatViewer.entries(q), query);
        assert.deepEqual(got.entries.map((e) => [e.section, e.line]), want, JSON.stringify(query));
        assert.equal(got.total, want.length);
      }
      await assert.rejects(viewer.page.evaluate(() => window.rifcatViewer.entries({from: 'yesterday'})),
          /yyyy-mm-ddTHH:MM:SS/);
    });

    test('no request left the page, and no CSP violation, page error or console error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
