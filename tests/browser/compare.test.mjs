// Comparing two files in Chromium and Firefox, as a person does it: the
// rows and their statuses, the counts checked against diff --minimal on the
// native output of each section, Save diff checked with patch, the diff
// view, either side's content, the fragment, and closing the comparison.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {before, describe, test} from 'node:test';

import {cases, compareRows as expectedRows, downloaded, downloadsFolder, nativeReport, pageUrl,
  puppeteerBrowsers, viewerFor} from './harness.mjs';

const fileA = `${cases}/compare-a.rif`;
const fileB = `${cases}/compare-b.rif`;

// Each section's content in the native output, by position (from 1): the
// bytes between its header line and its trailer, or null for one that
// failed.
function nativeSections(file) {
  const out = nativeReport(file);
  const header = Buffer.from('== SECTION ');
  const starts = [];
  for (let at = out.indexOf(header); at !== -1; at = out.indexOf(Buffer.from('\n== SECTION '), at + 1)) {
    starts.push(at === 0 ? 0 : at + 1);
    if (at !== 0) at += 1;
  }
  return starts.map((start, k) => {
    const end = k + 1 < starts.length ? starts[k + 1] : out.length;
    const body = out.subarray(out.indexOf(10, start) + 1, end);
    return body.toString('latin1').startsWith('Error decoding RIF section') ? null : body.subarray(0, body.length - 2);
  });
}

const work = mkdtempSync(`${tmpdir()}/rifcat-compare-`);

// diff --minimal's counts of lines removed and added.
function minimalCounts(a, b) {
  writeFileSync(`${work}/a`, a);
  writeFileSync(`${work}/b`, b);
  let out = '';
  try {
    execFileSync('diff', ['--minimal', `${work}/a`, `${work}/b`]);
  } catch (e) {
    out = e.stdout.toString('latin1');
  }
  const lines = out.split('\n');
  return {removed: lines.filter((l) => l.startsWith('< ')).length,
    added: lines.filter((l) => l.startsWith('> ')).length};
}

// What patch makes of `a` with `diff`.
function patched(a, diff) {
  writeFileSync(`${work}/a`, a);
  writeFileSync(`${work}/diff`, diff);
  execFileSync('patch', ['-s', '-o', `${work}/out`, `${work}/a`, `${work}/diff`]);
  return readFileSync(`${work}/out`);
}


for (const kind of puppeteerBrowsers) {
  describe(`${kind} comparing two files`, {timeout: 600000}, () => {
    const folder = downloadsFolder();
    const context = viewerFor(kind, {downloads: folder});
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    const page = () => viewer.page;
    const rows = () => page().evaluate(() => window.rifcatViewer.comparison());
    // Compares the file open with `file` through the Compare with… input.
    const compareWith = async (file) => {
      await page().evaluate(() => window.rifcatViewer.closeComparison());
      const input = await page().$('#compare-file');
      await input.uploadFile(file);
      await page().waitForFunction(() => window.rifcatViewer.comparing === 'done', {timeout: 120000, polling: 50});
    };
    const listed = () => page().$$eval('.option', (els) => els.map((e) =>
      e.querySelector('.name').textContent + ' | ' + e.querySelector('.detail').textContent));
    const clickRow = (k) => page().$$eval('.option', (els, k) => els[k].click(), k);
    const diffRows = () => page().$$eval('#diff-rows .row', (els) => els.map((e) => ({
      kind: e.className.replace('row ', ''),
      cells: [...e.children].map((c) => c.textContent)})));

    test('rows by name and occurrence; their counts are diff --minimal\'s', async () => {
      await viewer.openFile(fileA);
      await compareWith(fileB);
      const got = await rows();
      assert.deepEqual(got.map(({a, b, status}) => ({a, b, status})), expectedRows);
      const sectionsA = nativeSections(fileA);
      const sectionsB = nativeSections(fileB);
      for (const row of got) {
        if (row.status !== 'changed' || row.a === 9) {
          assert.deepEqual([row.added, row.removed], [0, 0], JSON.stringify(row));
          continue;
        }
        const want = minimalCounts(sectionsA[row.a - 1], sectionsB[row.b - 1]);
        assert.deepEqual({added: row.added, removed: row.removed}, want, JSON.stringify(row));
      }
      assert.match(await page().$eval('#compare-counts', (e) => e.textContent),
          /^2 same, 4 changed, 3 only in A, 2 only in B, 1 failed$/);
      // Only what differs is listed, until that is turned off.
      const differing = await listed();
      assert.equal(differing.length, 10);
      assert.ok(differing.includes('routing table | failed in B: Error decoding RIF section: zlib: invalid checksum'),
          differing.join('\n'));
      assert.ok(differing.includes('binary blob | changed: binary content differs'));
      // Sections of one name are told apart by their occurrence (the first
      // is the same in both, and not listed).
      assert.deepEqual(differing.filter((d) => d.startsWith('log print')).map((d) => d.split(' | ')[0]),
          ['log print #2', 'log print #3']);
      await page().click('#only-differs');
      assert.equal((await listed()).length, 12);
      await page().click('#only-differs');
      assert.deepEqual(await viewer.allProblems(), []);
    });

    test('Save diff: patch turns each of A\'s sections into B\'s', async () => {
      await page().click('#save-diff');
      const saved = await downloaded(folder, 'compare-a.rif-vs-compare-b.rif.diff');
      const text = saved.toString('latin1');
      assert.ok(text.includes('Failed in compare-b.rif: Error decoding RIF section: zlib: invalid checksum\n'));
      assert.ok(text.includes('Binary content differs: compare-a.rif: binary blob (600 bytes) and ' +
        'compare-b.rif: binary blob (600 bytes)\n'));
      // One diff per section, each from its --- line.
      const pieces = text.split(/^(?=--- )/m).filter((p) => p.startsWith('--- '));
      const sectionsA = nativeSections(fileA);
      const sectionsB = nativeSections(fileB);
      const names = (await rows()).filter((r) => ['changed', 'only-a', 'only-b'].includes(r.status) && r.a !== 9);
      assert.equal(pieces.length, names.length);
      pieces.forEach((piece, k) => {
        const row = names[k];
        const body = piece.split('\n').filter((l) => !/^(Failed in|Binary content)/.test(l)).join('\n');
        const a = row.a > 0 ? sectionsA[row.a - 1] : Buffer.alloc(0);
        const b = row.b > 0 ? sectionsB[row.b - 1] : Buffer.alloc(0);
        assert.deepEqual(patched(a, body), b, piece);
      });
      assert.match(pieces[0], /^--- compare-a\.rif: system resource print\n\+\+\+ compare-b\.rif: system resource print\n@@ -15,7 \+15,7 @@\n/);
      assert.ok(text.includes('--- compare-a.rif: log print #2\n+++ compare-b.rif: log print #2\n'));
    });

    test('the diff: context, folds, signs, line numbers, and the changes in turn', async () => {
      await clickRow(0);
      await page().waitForSelector('#diff-rows .row.removed');
      const drawn = await diffRows();
      assert.deepEqual(drawn[0].kind, 'fold');
      assert.match(drawn[0].cells[0], /14 unchanged lines/);
      const removed = drawn.find((r) => r.kind === 'removed');
      const added = drawn.find((r) => r.kind === 'added');
      assert.deepEqual(removed.cells.slice(0, 3), ['18', '', '-']);
      assert.deepEqual(added.cells.slice(0, 3), ['', '18', '+']);
      assert.match(added.cells[3], /warning line 17 of the log$/);
      // n and p walk the changes, round the ends.
      await page().focus('#list');
      const current = () => page().$eval('#diff-rows .row.current', (e) => e.children[0].textContent +
        '/' + e.children[1].textContent);
      await page().keyboard.press('n');
      await page().waitForSelector('#diff-rows .row.current');
      assert.equal(await current(), '18/');
      // The change gone to is marked whole, and said in words.
      assert.deepEqual(await page().$$eval('#diff-rows .row.current', (rows) => rows.map((r) =>
        r.className)), ['row removed current current-first', 'row added current']);
      const of = await page().$eval('#change-said', (e) => e.textContent);
      assert.match(of, /^Change 1 of \d+$/);
      await page().keyboard.press('n');
      await page().waitForFunction(() => document.querySelector('#diff-rows .row.current')?.children[0].textContent === '151');
      await page().click('#change-next');
      await page().waitForFunction(() => document.querySelector('#diff-rows .row.current')?.children[1].textContent === '201');
      await page().click('#change-prev');
      await page().waitForFunction(() => document.querySelector('#diff-rows .row.current')?.children[0].textContent === '151');
      // A fold opens where it was clicked.
      await page().$eval('#diff', (e) => {
        e.scrollTop = 0;
      });
      await page().waitForFunction(() => document.querySelector('#diff-rows .row')?.classList.contains('fold'));
      await page().click('#diff-rows .fold-open');
      await page().waitForFunction(() => !document.querySelector('#diff-rows .row').classList.contains('fold'));
      const opened = await diffRows();
      assert.deepEqual(opened[0].cells.slice(0, 3), ['1', '1', ' ']);
      // Rows chosen in quick turn: the last one's diff is shown, whichever
      // engine answers first.
      await page().evaluate(() => {
        // Each click draws the list anew: the options are found again.
        const option = (k) => document.querySelectorAll('.option')[k];
        option(9).click();
        option(4).click();
      });
      await page().waitForFunction(() => document.querySelector('#diff-rows .row.added'));
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual((await diffRows()).map((r) => r.kind + ' ' + r.cells[3]),
          ['removed second', 'added second!', 'same same']);
      // The last line's lost line feed is said, as diff says it.
      const last = (await listed()).length - 1;
      await clickRow(last);
      await page().waitForFunction(() => document.querySelector('#diff-rows .row.added'));
      const tail = await diffRows();
      assert.match(tail.find((r) => r.kind === 'added').cells[3], /^two \\ No newline at end of file$/);
    });

    test('either side: search, hex, Save section and the fragment; closing gives A back', async () => {
      // Start from A with a section selected and a filter.
      await viewer.openFile(fileA);
      await page().type('#filter', 'log');
      await clickOption(page(), 1);
      const beforeTitle = await page().$eval('#content-title', (e) => e.textContent);
      await compareWith(fileB);
      assert.equal(await page().$eval('#filter', (e) => e.value), '');
      // B's side of the first row, and a search there.
      await clickRow(0);
      await page().click('#side-b');
      await page().waitForSelector('#view-rows .row');
      const found = await page().evaluate(() => window.rifcatViewer.search('warning'));
      assert.equal(found.total, 1);
      await page().waitForSelector('#view-rows mark.current');
      assert.match(await page().evaluate(() => location.hash), /^#c=1&v=b&q=warning$/);
      // Save section saves B's content.
      await page().click('#save');
      assert.deepEqual(await downloaded(folder, 'system resource print.txt'), nativeSections(fileB)[0]);
      await page().evaluate(() => window.rifcatViewer.search(''));
      // The binary row: hex on A's side.
      const binaryRow = (await listed()).findIndex((l) => l.startsWith('binary blob'));
      await clickRow(binaryRow);
      await page().click('#side-a');
      await page().waitForSelector('#view-rows .row.hex');
      await page().click('#side-diff');
      assert.match(await page().$eval('#note', (e) => e.textContent), /^Binary content differs\. A has 600 bytes/);
      // Closing: A as it was.
      await page().click('#close-compare');
      assert.equal(await page().evaluate(() => window.rifcatViewer.comparing), 'none');
      assert.equal(await page().$eval('#filter', (e) => e.value), 'log');
      assert.equal(await page().$eval('#content-title', (e) => e.textContent), beforeTitle);
      assert.equal((await page().$$('.option')).length, 3);
      assert.match(await page().evaluate(() => location.hash), /^#s=6$/);
      assert.deepEqual(await viewer.allProblems(), []);
    });

    test('a fragment names a row of the comparison that follows', async () => {
      await page().goto('about:blank');
      await page().goto(pageUrl + '#c=3&v=a');
      await viewer.openFile(fileA);
      await compareWith(fileB);
      await page().waitForFunction(() => document.querySelector('.option[aria-selected="true"]'));
      assert.match(await page().$eval('.option[aria-selected="true"]', (e) => e.textContent), /^ip address print/);
      assert.equal(await page().$eval('#side-a', (e) => e.checked), true);
      await page().waitForSelector('#view-rows .row');
    });

    test('a drop with Shift held compares; Back and Forward move between rows, and back out to A',
        async () => {
          await viewer.openFile(fileA);
          await clickOption(page(), 1);
          assert.equal(await page().evaluate(() => location.hash), '#s=2');
          await page().evaluate((base64) => {
            const data = new DataTransfer();
            data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'compare-b.rif'));
            window.dispatchEvent(new DragEvent('drop', {dataTransfer: data, shiftKey: true, cancelable: true}));
          }, readFileSync(fileB).toString('base64'));
          await page().waitForFunction(() => window.rifcatViewer.comparing === 'done');
          await clickRow(0);
          await clickRow(1);
          const hash = () => page().evaluate(() => location.hash);
          assert.equal(await hash(), '#c=3&v=diff');
          await page().evaluate(() => history.back());
          await page().waitForFunction(() => document.querySelector('.option[aria-selected="true"]')
              ?.dataset.row === '0');
          assert.equal(await hash(), '#c=1&v=diff');
          await page().evaluate(() => history.back());
          await page().waitForFunction(() => window.rifcatViewer.comparing === 'none');
          assert.equal(await hash(), '#s=2');
          assert.match(await page().$eval('#content-title', (e) => e.textContent), /^interface print/);
          await page().evaluate(() => history.forward());
          await page().waitForFunction(() => document.querySelector('.option[aria-selected="true"]'));
          // Forward leads into a comparison that has been closed: it is A's view that stays.
          assert.equal(await page().evaluate(() => window.rifcatViewer.comparing), 'none');
        });

    test('identical files, and texts with too little in common', async () => {
      await viewer.openFile(fileA);
      await compareWith(fileA);
      const same = await rows();
      assert.ok(same.every((r) => r.status === 'same' || r.status === 'failed'), JSON.stringify(same));
      assert.equal(same.filter((r) => r.status === 'failed').length, 0);
      assert.equal((await listed()).length, 0);
      await viewer.openFile(`${cases}/unrelated-a.rif`);
      await compareWith(`${cases}/unrelated-b.rif`);
      assert.deepEqual(await rows(), [{a: 1, b: 1, status: 'changed', added: 0, removed: 0, records: null}]);
      await clickRow(0);
      assert.match(await page().$eval('#note', (e) => e.textContent),
          /^The diff was not computed: .* The first line that differs is line 2\. A has /);
      await page().waitForSelector('#note p.line');
      assert.deepEqual(await page().$$eval('#note p.line', (ps) => ps.map((p) => p.textContent)),
          ['Line 2 of A: a line 0 of one file', 'Line 2 of B: another file\'s line 0']);
    });

    test('the findings new in B and gone from A, matched by id and subject', async () => {
      await viewer.openFile(`${cases}/story.rif`);
      await compareWith(`${cases}/findings.rif`);
      await page().waitForFunction(() => window.rifcatViewer.comparedFindings() !== null);
      const compared = await page().evaluate(() => window.rifcatViewer.comparedFindings());
      assert.equal(typeof compared, 'object', JSON.stringify(compared));
      assert.deepEqual(compared.gone.map((f) => f.id), ['critical-log', 'unplanned-reboot']);
      assert.equal(compared.added.length, 9);
      assert.equal(compared.kept, 0);
      assert.equal(await page().$eval('#compare-findings p', (p) => p.textContent),
          'Findings: 9 new in B, 2 gone from A, 0 in both.');
      // A file compared with itself has every finding in both.
      await viewer.openFile(`${cases}/findings.rif`);
      await compareWith(`${cases}/findings.rif`);
      await page().waitForFunction(() => window.rifcatViewer.comparedFindings()?.kept === 9);
    });

    test('at 420 px the findings box shows whole lines, which wrap, and scrolls the rest', async () => {
      await page().setViewport({width: 420, height: 800});
      try {
        await viewer.openFile(`${cases}/story.rif`);
        await compareWith(`${cases}/findings.rif`);
        await page().waitForFunction(() => document.querySelector('#compare-findings p + p'));
        const box = await page().$eval('#compare-findings', (e) => ({height: e.clientHeight,
          scrolled: e.scrollHeight, wide: e.scrollWidth - e.clientWidth,
          line: parseFloat(getComputedStyle(e).lineHeight)}));
        // More than it shows: it scrolls, and is a whole number of lines high.
        assert.ok(box.scrolled > box.height, JSON.stringify(box));
        const lines = box.height / box.line;
        assert.ok(lines >= 2 && Math.abs(lines - Math.round(lines)) < 0.05, JSON.stringify(box));
        assert.equal(box.wide, 0);
      } finally {
        await page().setViewport({width: 1280, height: 1024});
      }
    });

    test('the chosen row is the active descendant of the list, which has the focus, and aria-selected',
        async () => {
          await viewer.openFile(fileA);
          await compareWith(fileB);
          const chosen = () => page().evaluate(() => {
            const list = document.getElementById('list');
            const active = list.getAttribute('aria-activedescendant');
            const option = active ? document.getElementById(active) : null;
            return {focused: document.activeElement?.id, role: option?.getAttribute('role'),
              selected: option?.getAttribute('aria-selected'), row: option?.dataset.row,
              all: [...list.querySelectorAll('[aria-selected="true"]')].map((e) => e.id)};
          });
          await (await page().$$('.option'))[2].click();
          await page().waitForFunction(() => document.getElementById('list').hasAttribute('aria-activedescendant'));
          const clicked = await chosen();
          assert.deepEqual(clicked, {focused: 'list', role: 'option', selected: 'true', row: clicked.row,
            all: ['row-' + clicked.row]});
          await page().keyboard.press('ArrowDown');
          await page().waitForFunction((was) => document.getElementById('list')
              .getAttribute('aria-activedescendant') !== 'row-' + was, {}, clicked.row);
          const moved = await chosen();
          assert.notEqual(moved.row, clicked.row);
          assert.deepEqual(moved, {focused: 'list', role: 'option', selected: 'true', row: moved.row,
            all: ['row-' + moved.row]});
          assert.equal(await page().$eval('.option[aria-selected="false"]', (e) => e.getAttribute('role')), 'option');
          // A key that moves the row from elsewhere gives the list the focus,
          // so that the row it chose is the one said.
          await page().focus('#save-diff');
          await page().keyboard.press('ArrowUp');
          await page().waitForFunction((was) => document.getElementById('list')
              .getAttribute('aria-activedescendant') !== 'row-' + was, {}, moved.row);
          const keyed = await chosen();
          assert.deepEqual(keyed, {focused: 'list', role: 'option', selected: 'true', row: clicked.row,
            all: ['row-' + clicked.row]});
        });

    test('a record\'s places in A and B are links that show that line of that side', async () => {
      await viewer.openFile(`${cases}/records-a.rif`);
      await compareWith(`${cases}/records-b.rif`);
      const places = async () => {
        await page().waitForSelector('#record-changes:not([hidden]) li .jump-line');
        return page().$$eval('#record-changes li .where', (els) => els.map((e) =>
          [e.textContent, [...e.querySelectorAll('button.jump-line')].map((b) => b.textContent)]));
      };
      await clickRow(0);
      assert.deepEqual(await places(), [
        [' (A line 6, B line 6)', ['A line 6', 'B line 6']],
        [' (B line 8)', ['B line 8']]]);
      const target = () => page().$eval('#view-rows .row.target .ln', (e) => Number(e.textContent));
      // Each link in turn, the diff chosen again between them.
      for (const [side, k, line] of [['b', 2, 8], ['a', 0, 6], ['b', 1, 6]]) {
        await page().click('#side-diff');
        await places();
        await (await page().$$('#record-changes .jump-line'))[k].click();
        await page().waitForFunction((side) => document.querySelector('#side-' + side).checked &&
          document.querySelector('#view:not([hidden]) .row.target'), {}, side);
        assert.equal(await target(), line, side);
        assert.equal(await page().$eval('#side-' + side, (e) => e.checked), true);
        assert.match(await page().evaluate(() => location.hash), new RegExp('^#c=1&v=' + side + '$'));
        assert.equal(await page().evaluate(() => document.activeElement?.id), 'view');
      }
      // The export's: A's line 8 and B's line 10, each in its own file.
      const exportRow = (await listed()).findIndex((l) => l.startsWith('export'));
      await page().click('#side-diff');
      await clickRow(exportRow);
      assert.deepEqual(await places(), [[' (A line 8, B line 10)', ['A line 8', 'B line 10']]]);
      await page().click('#record-changes .jump-line:last-child');
      await page().waitForFunction(() => document.querySelector('#view-rows .row.target .ln')?.textContent === '10');
      assert.match(await page().$eval('#view-rows .row.target', (e) => e.textContent), /in-interface-list=!WAN/);
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}

/**
 * @param {import('puppeteer-core').Page} page
 * @param {number} i
 */
async function clickOption(page, i) {
  await page.$$eval('.option', (els, i) => els[i].click(), i);
}
