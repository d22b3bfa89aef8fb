// Text that cannot spoof, in Chromium and Firefox: bidirectional controls
// and control characters in names and content are drawn as visible marks,
// an empty name as a placeholder, while the filter, the search and the
// report still see the bytes as they are.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {cases, nativeReport, puppeteerBrowsers, viewerFor} from './harness.mjs';

// Every character that must never reach the page raw.
const RAW = /[\u0000-\u0008\u000A-\u001F\u007F-\u009F\u200E\u200F\u202A-\u202E\u2066-\u2069]/;

for (const kind of puppeteerBrowsers) {
  describe(`${kind} spoofing`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(async () => {
      viewer = context.viewer;
      await viewer.openFile(`${cases}/spoof.rif`);
    });
    const page = () => viewer.page;
    const texts = (selector) => page().$$eval(selector, (els) => els.map((e) => e.textContent));
    // The text of every text node under the list, the title and the content.
    const drawnText = () => page().evaluate(() => {
      const out = [];
      for (const id of ['list-rows', 'content-title', 'view-rows', 'file-name']) {
        const walker = document.createTreeWalker(document.getElementById(id), NodeFilter.SHOW_TEXT);
        while (walker.nextNode()) out.push(walker.currentNode.data);
      }
      return out.join(' | ');
    });
    const select = async (i) => {
      await page().$$eval('.option', (els, i) => els[i].click(), i);
    };

    test('names show their controls as marks, and an empty name a placeholder', async () => {
      assert.deepEqual(await texts('.option .name'),
          ['user <U+202E>nimda<U+202C> print', 'line<CR>feed<LF>bell<BEL>', '(empty name)']);
      assert.deepEqual(await texts('.option .name .mark'),
          ['<U+202E>', '<U+202C>', '<CR>', '<LF>', '<BEL>']);
      assert.deepEqual(await texts('.option .name .placeholder'), ['(empty name)']);
      await select(0);
      assert.equal((await texts('#content-title'))[0], 'user <U+202E>nimda<U+202C> print — 61 bytes');
      assert.doesNotMatch(await drawnText(), RAW);
    });

    test('content lines show theirs, keep the tab, and hide the CR of a CR LF', async () => {
      await select(0);
      await page().waitForSelector('#view-rows .row');
      assert.deepEqual(await texts('#view-rows .row .tx'), [
        'owner <U+2066>nimda<U+2069> ok',
        'bell<BEL> esc<ESC>[31m red<DEL>',
        'crlf line',
        'tab\there',
      ]);
      assert.equal((await texts('#view-rows .mark.bidi')).length, 2);
      assert.doesNotMatch(await drawnText(), RAW);
    });

    test('the filter, the search and the report see the bytes as they are', async () => {
      await page().type('#filter', 'nimda');
      assert.deepEqual(await texts('.option .name'), ['user <U+202E>nimda<U+202C> print']);
      await page().$eval('#filter', (e) => {
        e.value = '';
        e.dispatchEvent(new Event('input'));
      });
      const found = await page().evaluate(() => window.rifcatViewer.search('\u2066nimda\u2069'));
      assert.deepEqual(found, {total: 1, sections: [1, 0, 0]});
      await page().waitForSelector('#view-rows mark.current');
      assert.equal((await texts('#view-rows mark.current'))[0], '<U+2066>nimda<U+2069>');
      const report = await viewer.reportDigest();
      assert.deepEqual(Buffer.from(report.base64, 'base64'), nativeReport(`${cases}/spoof.rif`));
    });
  });
}
