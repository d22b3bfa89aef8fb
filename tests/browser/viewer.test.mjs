// The viewer in Chromium and Firefox, opened from disk and used through its
// file input: its report against the native binary's output, and the page
// as a person uses it. No request may leave the page, and no CSP violation
// or page error may happen, in any of it.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {before, describe, test} from 'node:test';

import {assertReportMatches, caseFiles, cases, nativeReport, puppeteerBrowsers,
  viewerFor} from './harness.mjs';

const version = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8')
    .match(/project\(rifcat VERSION ([0-9.]+)/)[1];

for (const kind of puppeteerBrowsers) {
  describe(kind, {timeout: 600000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    const texts = (selector) => viewer.page.$$eval(selector,
        (els) => els.map((e) => e.textContent));
    const clickOption = async (label) => {
      const options = await viewer.page.$$('.option');
      for (const o of options) {
        if (await o.$eval('.name', (e) => e.textContent) === label) return o.click();
      }
      throw new Error('no option ' + label);
    };
    const rows = () => viewer.page.$$eval('#view-rows .row', (els) => els.map((e) =>
      ({ln: e.querySelector('.ln').textContent, tx: e.querySelector('.tx').textContent})));

    test('report() is the native output, byte for byte, and sections() agrees', async () => {
      for (const file of caseFiles()) {
        await assertReportMatches(viewer, file, assert);
        assert.equal(await viewer.state(), 'done', file);
      }
    });

    test('the sidebar lists every section, marks failures and filters by name', async () => {
      await viewer.openFile(caseFiles()[0]);
      assert.equal(await viewer.page.$eval('#counts', (e) => e.textContent),
          '4 sections, 1 failed');
      assert.deepEqual(await texts('.option .name'),
          ['system resource print', 'export', 'log print', 'log print (copy)']);
      assert.deepEqual(await texts('.option.failed .detail'),
          ['Error decoding RIF section: zlib: invalid checksum']);
      assert.deepEqual(await texts('.option .detail'), ['609 bytes', '600 bytes',
        'Error decoding RIF section: zlib: invalid checksum', '524 bytes']);
      const roles = await viewer.page.$$eval('.option', (els) => els.map((e) => e.getAttribute('role')));
      assert.deepEqual(roles, ['option', 'option', 'option', 'option']);

      await viewer.page.type('#filter', 'LOG');
      assert.deepEqual(await texts('.option .name'), ['log print', 'log print (copy)']);
      await viewer.page.$eval('#filter', (e) => {
        e.value = '';
        e.dispatchEvent(new Event('input'));
      });
      assert.equal((await texts('.option .name')).length, 4);

      await clickOption('log print');
      assert.equal(await viewer.page.$eval('#note', (e) => e.textContent),
          'Error decoding RIF section: zlib: invalid checksum');

      await viewer.openFile(`${cases}/empty-section.rif`);
      assert.deepEqual(await texts('.option .name'), ['Section 1 (no name)']);
      assert.deepEqual(await texts('.option .detail'),
          ['Error decoding RIF section: Empty section data']);
    });

    test('the content view shows lines with their numbers, lazily', async () => {
      await viewer.openFile(`${cases}/good.rif`);
      await clickOption('system resource print');
      await viewer.page.waitForSelector('#view-rows .row');
      const first = await rows();
      assert.deepEqual(first[0], {ln: '1', tx: 'dec/21 08:10:00 system,info line 0 of the log'});
      assert.ok(first.length < 100, `only the visible rows are drawn (${first.length})`);
      // Scrolled to the end, the last line is drawn.
      await viewer.page.$eval('#view', (e) => {
        e.scrollTop = e.scrollHeight;
      });
      await viewer.page.waitForFunction(() =>
        [...document.querySelectorAll('#view-rows .ln')].some((e) => e.textContent === '2000'));
      assert.equal(await viewer.page.$eval('#content-title', (e) => e.textContent),
          'system resource print — 94.6 KiB');
    });

    test('Copy section puts the whole content on the clipboard as text', async () => {
      await viewer.openFile(caseFiles()[0]);
      await clickOption('export');
      await viewer.page.evaluate(() => {
        window.__copied = null;
        const writeText = async (t) => {
          window.__copied = t;
        };
        Object.defineProperty(navigator, 'clipboard', {value: {writeText}, configurable: true});
      });
      await viewer.page.click('#copy');
      await viewer.page.waitForFunction(() => window.__copied !== null);
      const copied = await viewer.page.evaluate(() => window.__copied);
      const want = nativeReport(caseFiles()[0]).toString('utf8');
      const start = want.indexOf('== SECTION export\n') + '== SECTION export\n'.length;
      assert.equal(copied, want.slice(start, start + 600));
    });

    test('a file dropped anywhere on the window is opened', async () => {
      await viewer.page.evaluate(() => {
        const file = new File(['nothing to see\n'], 'dropped.txt');
        const data = new DataTransfer();
        data.items.add(file);
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true}));
      });
      await viewer.page.waitForFunction(() =>
        document.getElementById('file-name').textContent === 'dropped.txt' &&
        window.rifcatViewer.state === 'done');
      assert.match(await viewer.page.$eval('#note', (e) => e.textContent),
          /No sections were found in dropped\.txt/);
    });

    test('line numbers of many digits fit their gutter', async () => {
      await viewer.openFile(`${cases}/many-lines.rif`);
      await clickOption('many lines');
      await viewer.page.waitForSelector('#view-rows .row');
      await viewer.page.$eval('#view', (e) => {
        e.scrollTop = e.scrollHeight;
      });
      await viewer.page.waitForFunction(() =>
        [...document.querySelectorAll('#view-rows .ln')].some((e) => e.textContent === '1100000'));
      // A number too wide for its gutter runs over into the line's text.
      const clipped = await viewer.page.$$eval('#view-rows .ln', (els) => els.filter((e) => {
        const range = document.createRange();
        range.selectNodeContents(e);
        const room = e.clientWidth - parseFloat(getComputedStyle(e).paddingRight);
        return range.getBoundingClientRect().width > room + 0.5;
      }).map((e) => e.textContent));
      assert.deepEqual(clipped, []);
      const [first] = await rows();
      assert.equal(first.tx, 'line');
    });

    test('a line of megabytes is drawn in slices, and wraps on request', async () => {
      await viewer.openFile(`${cases}/one-long-line.rif`);
      await clickOption('one long line');
      await viewer.page.waitForSelector('#view-rows .row');
      const sliced = await rows();
      assert.equal(sliced[0].ln, '1');
      assert.equal(sliced[0].tx.length, 4096);
      assert.equal(sliced[1].ln, '');
      await viewer.page.click('#wrap');
      await viewer.page.waitForFunction(() => {
        const tx = document.querySelector('#view-rows .row .tx');
        return tx && tx.textContent.length < 4096;
      });
      const fits = await viewer.page.$eval('#view', (view) => {
        const tx = view.querySelector('.row .tx');
        return tx.getBoundingClientRect().right <= view.getBoundingClientRect().right;
      });
      assert.ok(fits, 'a wrapped row fits the view');
      await viewer.page.click('#wrap');
    });

    test('invalid UTF-8 shows as replacement characters, a control character by its abbreviation', async () => {
      await viewer.openFile(`${cases}/not-utf8.rif`);
      assert.deepEqual(await texts('.option .name'), ['caf\uFFFD \uFFFD\uFFFD']);
      await clickOption('caf\uFFFD \uFFFD\uFFFD');
      await viewer.page.waitForSelector('#view-rows .row');
      const [row] = await rows();
      assert.equal(row.tx, 'caf\u00e9 bytes <SOH>\uFFFD(\uFFFD end of a longer line of text');
    });

    test('binary content shows as a hex dump, and the toggle switches it', async () => {
      await viewer.openFile(`${cases}/binary.rif`);
      await clickOption('binary');
      await viewer.page.waitForSelector('#view-rows .row.hex');
      assert.equal(await viewer.page.$eval('#hex', (e) => e.checked), true);
      const [first] = await rows();
      assert.equal(first.tx, '00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  |................|');
      await viewer.page.$eval('#view', (e) => {
        e.scrollTop = e.scrollHeight;
      });
      await viewer.page.waitForFunction(() => [...document.querySelectorAll('#view-rows .tx')]
          .some((e) => e.textContent.startsWith('00003ff0  f0 f1')));
      const last = (await rows()).map((r) => r.tx).find((t) => t.startsWith('00003ff0'));
      assert.equal(last, '00003ff0  f0 f1 f2 f3 f4 f5 f6 f7  f8 f9 fa fb fc fd fe ff  |................|');
      await viewer.page.click('#hex');
      await viewer.page.waitForSelector('#view-rows .row:not(.hex)');
      assert.equal((await rows())[0].ln, '1');
      await viewer.page.click('#hex');
      await viewer.page.waitForSelector('#view-rows .row.hex');
      // Text stays text.
      await clickOption('binary');
      await viewer.openFile(caseFiles()[0]);
      await clickOption('export');
      await viewer.page.waitForSelector('#view-rows .row');
      assert.equal(await viewer.page.$eval('#hex', (e) => e.checked), false);
    });

    test('a file with no sections shows a note', async () => {
      for (const name of ['empty.rif', 'no-sections.txt', 'image.png']) {
        await viewer.openFile(`${cases}/${name}`);
        assert.equal(await viewer.state(), 'done', name);
        const note = await viewer.page.$eval('#note', (e) => e.textContent);
        assert.match(note, new RegExp('No sections were found in ' + name.replace('.', '\\.')), name);
        assert.equal((await texts('.option')).length, 0, name);
      }
    });

    test('Cancel stops the decoding', async () => {
      await viewer.openFile(`${cases}/bomb-1.rif`, {wait: false});
      await viewer.page.waitForSelector('#cancel:not([hidden])');
      await viewer.page.click('#cancel');
      assert.equal(await viewer.waitSettled(), 'failed');
      const note = await viewer.page.$eval('#note', (e) => e.textContent);
      assert.ok(note.includes('Cancelled.'), note);
      // A file not read to its end is not said to have no sections.
      assert.ok(note.includes('No section had ended in bomb-1.rif when the decoding stopped.'), note);
      assert.ok(!note.includes('No sections were found'), note);
      assert.equal(await viewer.page.$eval('#cancel', (e) => e.hidden), true);
      await viewer.openFile(caseFiles()[0]);
      assert.equal(await viewer.state(), 'done');
    });

    test('the page shows its version', async () => {
      assert.equal(await viewer.page.$eval('#version', (e) => e.textContent), 'rifcat ' + version);
    });

    test('no request left the page, and no CSP violation or page error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
