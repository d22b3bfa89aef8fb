// The search box, in Chromium and Firefox: every section's content is
// searched at once, as bytes, with ASCII case folding unless Match case is
// on; counts, the current hit and next and previous, as a person uses them.
// The counts are checked against the native binary's output.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {caseFiles, cases, nativeReport, puppeteerBrowsers, viewerFor} from './harness.mjs';

// The content of each section that decoded, from the native output, by the
// sizes the page lists.
async function contents(viewer, file) {
  const output = nativeReport(file);
  const out = [];
  let at = 0;
  for (const s of await viewer.sections()) {
    if (s.name !== null) at = output.indexOf(10, at) + 1;
    if (s.error === null) {
      out.push(output.subarray(at, at + s.size));
      at += s.size + 2;
    } else {
      out.push(null);
      at = output.indexOf(10, at) + 1;
    }
  }
  return out;
}

// Occurrences from the front, not overlapping, ASCII case folded unless
// `exact`.
function count(bytes, query, exact) {
  const fold = (t) => (exact ? t : t.replace(/[A-Z]/g, (c) => c.toLowerCase()));
  const hay = fold(bytes.toString('latin1'));
  const needle = fold(Buffer.from(query, 'utf8').toString('latin1'));
  return hay.split(needle).length - 1;
}

for (const kind of puppeteerBrowsers) {
  describe(`${kind} search`, {timeout: 600000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    const status = () => viewer.page.$eval('#search-status', (e) => e.textContent);
    const settled = () => viewer.page.waitForFunction(() => {
      const t = document.getElementById('search-status').textContent;
      return t !== '' && !t.includes('…');
    }, {timeout: 120000});
    const searchFor = async (query) => {
      await viewer.page.$eval('#search', (e) => {
        e.value = '';
      });
      await viewer.page.type('#search', query);
      await viewer.page.keyboard.press('Enter');
      await settled();
    };
    const badges = () => viewer.page.$$eval('.option', (els) => els.map((e) => {
      const hits = e.querySelector('.hits');
      return hits ? Number(hits.textContent.replace(/,/g, '')) : 0;
    }));
    const current = () => viewer.page.$eval('#view-rows mark.current', (e) => e.textContent);

    test('counts hits in every section, and moves through them', async () => {
      const file = caseFiles()[0];
      await viewer.openFile(file);
      const content = await contents(viewer, file);
      const want = content.map((c) => (c === null ? 0 : count(c, 'ether', false)));
      const total = want.reduce((a, b) => a + b, 0);
      await searchFor('ether');
      assert.equal(await status(), `1 of ${total} hits in 2 sections`);
      assert.deepEqual(await badges(), want);
      assert.equal(await current(), 'ether');
      assert.ok(await viewer.page.$$eval('#view-rows mark', (m) => m.length) > 1,
          'the other visible hits are marked too');
      await viewer.page.keyboard.press('Enter');
      assert.equal(await status(), `2 of ${total} hits in 2 sections`);
      await viewer.page.keyboard.down('Shift');
      await viewer.page.keyboard.press('Enter');
      await viewer.page.keyboard.up('Shift');
      assert.equal(await status(), `1 of ${total} hits in 2 sections`);
      await viewer.page.click('#search-prev');
      assert.equal(await status(), `${total} of ${total} hits in 2 sections`);
      assert.equal(await viewer.page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]),
          'log print (copy)');
      await viewer.page.click('#search-next');
      assert.equal(await status(), `1 of ${total} hits in 2 sections`);
      assert.equal(await viewer.page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]),
          'export');
    });

    test('folds ASCII case unless Match case is on', async () => {
      await searchFor('ETHER');
      assert.match(await status(), /^1 of 11 hits/);
      await viewer.page.click('#search-case');
      await settled();
      assert.equal(await status(), 'No hits');
      await viewer.page.click('#search-case');
      await settled();
      assert.match(await status(), /^1 of 11 hits/);
    });

    test('bad queries are harmless: empty, one character, millions of hits', async () => {
      await viewer.page.$eval('#search', (e) => {
        e.value = '';
        e.dispatchEvent(new Event('input'));
      });
      await viewer.page.waitForFunction(() => document.getElementById('search-status').textContent === '');
      assert.equal(await viewer.page.$$eval('#view-rows mark', (m) => m.length), 0);

      const file = caseFiles()[0];
      const content = await contents(viewer, file);
      await searchFor('e');
      const e = content.reduce((n, c) => n + (c === null ? 0 : count(c, 'e', false)), 0);
      // The first hit shown is the first in the selected section or after it.
      assert.match(await status(), new RegExp(` of ${e.toLocaleString('en')} hits in 3 sections$`));

      await viewer.openFile(`${cases}/one-long-line.rif`);
      await searchFor('w');
      assert.equal(await status(), '1 of 2,097,152 hits in 1 section');
      // Every hit can be gone to, the last too, round the start, and it is
      // marked where it lies.
      await viewer.page.click('#search-prev');
      await viewer.page.waitForFunction(() => document.getElementById('search-status').textContent
          .startsWith('2,097,152 of'));
      await viewer.page.waitForFunction(() => document.querySelector('#view-rows mark.current'));
      assert.equal(await current(), 'w');
      // A new query ends the one that runs.
      await viewer.page.$eval('#search', (el) => {
        el.value = 'w';
        el.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
        el.value = 'ww';
        el.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
      });
      await settled();
      assert.match(await status(), /^1 of 1,048,576 hits in 1 section/);
      assert.equal(await viewer.state(), 'done');
      // While another file loads, the last one's hits are not shown as its.
      await viewer.openFile(`${cases}/bomb-1.rif`, {wait: false});
      await viewer.page.waitForSelector('#cancel:not([hidden])');
      assert.equal(await status(), '');
      await viewer.page.click('#cancel');
      await viewer.waitSettled();
    });

    test('hits that cross from one piece of content into the next are found', async () => {
      const file = `${cases}/streamed-text.rif`;
      await viewer.openFile(file);
      const [content] = await contents(viewer, file);
      await searchFor('needle in a haystack');
      const want = count(content, 'needle in a haystack', false);
      assert.equal(await status(), `1 of ${want.toLocaleString('en')} hits in 1 section`);
      await searchFor('needle. needle');
      assert.match(await status(), new RegExp(`^1 of ${count(content, 'needle. needle', false)
          .toLocaleString('en')} hits`));
    });

    test('rifcatViewer.search gives the box\'s counts per section, in file order', async () => {
      for (const file of [caseFiles()[0], `${cases}/many-pieces.rif`, `${cases}/good.rif`]) {
        await viewer.openFile(file);
        const content = await contents(viewer, file);
        for (const [query, matchCase] of [['ether', false], ['Info', true], ['11', false], ['zqxjv', false]]) {
          const want = content.map((c) => (c === null ? 0 : count(c, query, matchCase)));
          const got = await viewer.page.evaluate((q, m) => window.rifcatViewer.search(q, {matchCase: m}),
              query, matchCase);
          assert.deepEqual(got, {total: want.reduce((a, b) => a + b, 0), sections: want},
              `${file}: ${query}`);
          assert.equal(await viewer.page.$eval('#search', (e) => e.value), query);
        }
      }
    });

    test('no request left the page, and no CSP violation or page error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
