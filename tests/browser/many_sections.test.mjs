// A file of 100,000 small sections, in Chromium and Firefox: every section
// is listed, the list walks to its end, and the filter narrows it. Nothing
// here is timed: bench/run-web measures how long it takes.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {cases, puppeteerBrowsers, viewerFor} from './harness.mjs';

const COUNT = 100000;

for (const kind of puppeteerBrowsers) {
  describe(`${kind} many sections`, {timeout: 600000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    const page = () => viewer.page;
    const names = () => page().$$eval('.option .name', (els) => els.map((e) => e.textContent));

    test(`all ${COUNT.toLocaleString('en')} sections are listed`, async () => {
      await viewer.openFile(`${cases}/sections-${COUNT}.rif`, {wait: false});
      assert.equal(await viewer.waitSettled(600000), 'done');
      const sections = await viewer.sections();
      assert.equal(sections.length, COUNT);
      assert.ok(sections.every((s, i) => s.name === `section ${i}` && s.error === null));
      // In the reader's own way of writing numbers.
      const reader = await page().evaluate((n) => n.toLocaleString(), COUNT);
      assert.equal(reader, '100,000');
      assert.equal(await page().$eval('#counts', (e) => e.textContent), `${reader} sections, 0 failed`);
      await page().$$eval('.option', (els) => els[0].click());
      await page().keyboard.press('End');
      await page().waitForFunction(() =>
        document.getElementById('content-title').textContent.startsWith('section 99999'));
      assert.ok((await names()).includes(`section ${COUNT - 1}`));
      await page().keyboard.press('k');
      await page().waitForFunction(() =>
        document.getElementById('content-title').textContent.startsWith('section 99998'));
    });

    test('the filter narrows them, and the keys walk what passes', async () => {
      await page().type('#filter', '9999');
      await page().waitForFunction(() => document.querySelectorAll('.option').length > 0);
      const shown = await names();
      assert.equal(shown[0], 'section 9999');
      assert.ok(shown.every((n) => n.includes('9999')));
      assert.equal(await page().$eval('#list-spacer', (e) => e.style.height), `${19 * 40}px`);
      await page().$eval('#list', (e) => e.focus());
      await page().keyboard.press('Home');
      await page().keyboard.press('j');
      await page().waitForFunction(() =>
        document.getElementById('content-title').textContent.startsWith('section 19999'));
    });
  });
}
