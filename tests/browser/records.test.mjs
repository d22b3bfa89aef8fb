// The records of every section in Chromium and Firefox: the model that the
// Python module gives (tests/records_expected.json), from the engine's C++.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {before, describe, test} from 'node:test';

import {cases, puppeteerBrowsers, rifMaker, viewerFor} from './harness.mjs';

const expected = JSON.parse(readFileSync(new URL('../records_expected.json', import.meta.url), 'utf8'));

// Writes a file `name` of the sections [name, text].
const makeRif = rifMaker('rifcat-records-');
// Two exports of 8 MiB each, whose records take the engine a few slices to
// read, and a log.
function largeExports() {
  const rules = (tag) => '# jan/02/2025 10:00:00 by RouterOS 7.16.2\n/ip firewall filter\n' +
    Array.from({length: 100000}, (_, k) =>
      `add action=accept chain=forward comment="${tag} rule ${k}" dst-port=${k % 65535} protocol=tcp\n`).join('');
  return makeRif('exports.rif', [['export', rules('first')], ['export verbose', rules('second')],
    ['log print', 'jan/02 10:00:01 system,info user admin logged in\n']]);
}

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

for (const kind of puppeteerBrowsers) {
  describe(`${kind} table view`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    // Shows the section's records as a table, whatever was chosen before.
    const showTable = async () => {
      await viewer.page.waitForSelector('#table-toggle-label:not([hidden])');
      if (!(await viewer.page.$eval('#table-toggle', (e) => e.checked))) await viewer.page.click('#table-toggle');
      await viewer.page.waitForSelector('#table:not([hidden]) .table-row');
    };
    const cells = () => viewer.page.$$eval('#table-rows .table-row', (rows) =>
      rows.map((r) => [...r.querySelectorAll('.cell')].map((c) => c.textContent)));
    // Waits until column `k` of the rows drawn reads `want`: the engine sorts
    // and filters, and the rows are drawn once it has answered.
    const columnBecomes = (k, want) => viewer.page.waitForFunction((k, want) =>
      [...document.querySelectorAll('#table-rows .table-row')]
          .map((r) => r.children[k].textContent).join('|') === want.join('|'), {timeout: 10000}, k, want);

    test('a table of the records, sorted, filtered, and a row taken to its line', async () => {
      const page = viewer.page;
      await page.setViewport({width: 1400, height: 800});
      await viewer.openFile(`${cases}/records.rif`);
      await page.click('#option-0');
      await showTable();
      assert.deepEqual(await page.$$eval('#table-head button', (bs) => bs.map((b) => b.textContent)),
          ['#', 'Flags', 'Comment', 'name', 'type', 'actual-mtu', 'mac-address']);
      assert.deepEqual(await cells(), [
        ['0', 'running', 'uplink', 'ether1', 'ether', '1500', '48:8F:5A:00:00:01'],
        ['1', 'disabled', '', 'ether2', 'ether', '1500', '48:8F:5A:00:00:02'],
        ['2', 'running', '', 'bridge', 'bridge', '1500', '48:8F:5A:00:00:03']]);
      assert.equal(await page.$eval('#table-count', (e) => e.textContent), '3 records');
      // Sorted by name, then the other way.
      await page.$$eval('#table-head button', (bs) => bs[3].click());
      await columnBecomes(3, ['bridge', 'ether1', 'ether2']);
      await page.$$eval('#table-head button', (bs) => bs[3].click());
      await columnBecomes(3, ['ether2', 'ether1', 'bridge']);
      assert.equal(await page.$eval('#table-head [aria-sort]', (e) => e.getAttribute('aria-sort')), 'descending');
      // A third time, in the order of the text again.
      await page.$$eval('#table-head button', (bs) => bs[3].click());
      await columnBecomes(3, ['ether1', 'ether2', 'bridge']);
      assert.equal(await page.$('#table-head [aria-sort]'), null);
      // Set whole: a row chosen is let go when a later filter is answered,
      // as each letter typed would be.
      await page.$eval('#table-filter', (e) => {
        e.value = 'DISABLED';
        e.dispatchEvent(new Event('input'));
      });
      await columnBecomes(3, ['ether2']);
      assert.equal(await page.$eval('#table-count', (e) => e.textContent), '1 of 3 records');
      // The keys choose a row, and Enter shows its line in the text.
      await page.focus('#table-scroll');
      await page.keyboard.press('ArrowDown');
      await page.waitForSelector('#table-rows .current');
      assert.equal(await page.$eval('#table-rows .current', (e) => e.children[3].textContent), 'ether2');
      // The row chosen is the focused grid's active descendant.
      assert.deepEqual(await page.evaluate(() => {
        const grid = document.activeElement;
        const row = document.getElementById(grid?.getAttribute('aria-activedescendant') ?? '');
        return [grid?.id, row?.getAttribute('aria-selected'), row?.children[3].textContent];
      }), ['table-scroll', 'true', 'ether2']);
      await page.keyboard.press('Enter');
      await page.waitForSelector('#view:not([hidden]) .row.target');
      assert.match(await page.$eval('#view-rows .row.target', (e) => e.textContent), /1  X ether2/);
      assert.equal(await page.$eval('#table', (e) => e.hidden), true);
      // The next section of the same form opens as a table; one of another
      // form as text.
      await page.click('#table-toggle');
      await page.waitForSelector('#table:not([hidden])');
      await page.click('#option-1');
      await page.waitForFunction(() => document.querySelector('#table-rows .table-row')?.textContent.includes('192.168.88.1/24'));
      await page.click('#option-2');
      await page.waitForSelector('#table-toggle-label:not([hidden])');
      assert.equal(await page.$eval('#table', (e) => e.hidden), true);
    });

    test('an export gets a table per menu', async () => {
      const page = viewer.page;
      await viewer.openFile(`${cases}/records.rif`);
      await page.click('#option-5');
      await showTable();
      assert.deepEqual(await page.$$eval('#table-menu option', (os) => os.map((o) => o.textContent)),
          ['/interface ethernet (1)', '/ip firewall filter (2)']);
      await page.select('#table-menu', '1');
      assert.deepEqual(await page.$$eval('#table-head button', (bs) => bs.map((b) => b.textContent)),
          ['#', 'Verb', 'Comment', 'action', 'chain', 'connection-state', 'in-interface-list']);
      await columnBecomes(3, ['accept', 'drop']);
      // The rules are numbered in their menu's order, which a sort by the
      // number the other way turns round.
      await page.$$eval('#table-head button', (bs) => bs[0].click());
      await page.$$eval('#table-head button', (bs) => bs[0].click());
      await columnBecomes(0, ['1', '0']);
    });

    test('the record chosen is shown whole: a comment of two lines, a long value', async () => {
      const page = viewer.page;
      await page.setViewport({width: 1400, height: 800});
      const long = 'x'.repeat(300);
      await viewer.openFile(makeRif('whole.rif', [['interface print detail',
        'Flags: X - disabled, R - running\n' +
        ' 0 R  ;;; uplink to the core\n      second line of it\n      name="ether1" mtu=1500\n\n' +
        ` 1    name="ether2" mtu=1500 description="${long}"\n`]]));
      await page.click('#option-0');
      await showTable();
      assert.equal(await page.$eval('#table-entry', (e) => e.hidden), true);
      assert.equal(await page.$eval('#table-rows .table-row .comment', (e) => e.textContent), 'uplink to the core \u2026');
      const entry = () => page.$$eval('#table-entry > div', (ds) => ds.map((d) => d.textContent));
      for (const [row, want] of [
        [0, ['Line 2', '#: 0', 'Flags: running', 'Comment: uplink to the core\nsecond line of it', 'name: ether1', 'mtu: 1500']],
        [1, ['Line 6', '#: 1', 'name: ether2', 'mtu: 1500', 'description: ' + long]],
      ]) {
        await page.$$eval('#table-rows .table-row', (rs, row) => rs[row].click(), row);
        await page.waitForFunction((want) => document.querySelector('#table-entry > div')?.textContent === want,
            {timeout: 10000}, want[0]);
        assert.deepEqual(await entry(), want);
      }
    });

    // Enter shows a row's line with the focus on the text, the address
    // naming it; Escape, Back or the Table toggle gives the table back as
    // it was, its row chosen (and focused, but for the toggle).
    for (const back of ['Escape', 'Back', 'toggle']) {
      test(`a row's line shown, ${back} gives the table back as it was`, async () => {
        const page = viewer.page;
        await page.setViewport({width: 1400, height: 800});
        await viewer.openFile(`${cases}/records.rif`);
        await page.click('#option-0');
        await showTable();
        await page.$$eval('#table-head button', (bs) => bs[3].click());
        await columnBecomes(3, ['bridge', 'ether1', 'ether2']);
        // Set whole: a row chosen is let go when a later filter is answered.
        const filter = (text) => page.$eval('#table-filter', (e, text) => {
          e.value = text;
          e.dispatchEvent(new Event('input'));
        }, text);
        await filter('ether');
        await columnBecomes(3, ['ether1', 'ether2']);
        await page.focus('#table-scroll');
        await page.keyboard.press('ArrowDown');
        await page.keyboard.press('ArrowDown');
        await page.waitForFunction(() => document.querySelector('#table-rows .current')?.children[3].textContent === 'ether2');
        await page.keyboard.press('Enter');
        await page.waitForSelector('#view:not([hidden]) .row.target');
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'view');
        assert.equal(await page.evaluate(() => location.hash), '#s=1&l=6');
        if (back === 'Escape') await page.keyboard.press('Escape');
        else if (back === 'Back') await page.evaluate(() => history.back());
        else await page.click('#table-toggle');
        await page.waitForSelector('#table:not([hidden]) .table-row.current');
        if (back !== 'toggle') assert.equal(await page.evaluate(() => document.activeElement?.id), 'table-scroll');
        assert.equal(await page.$eval('#table-filter', (e) => e.value), 'ether');
        assert.equal(await page.$eval('#table-head [aria-sort]', (e) => e.textContent), 'name \u25B2');
        assert.deepEqual(await cells().then((rows) => rows.map((r) => r[3])), ['ether1', 'ether2']);
        assert.equal(await page.$eval('#table-rows .current', (e) => e.children[3].textContent), 'ether2');
        await filter('');
      });
    }

    // A wide table scrolled right keeps its first column in place, head and
    // rows; the next table shown starts at its left.
    for (const width of [420, 320]) {
      test(`at ${width} px a table keeps its first column and starts at its left`, async () => {
        const page = viewer.page;
        await page.setViewport({width, height: 700});
        await viewer.openFile(`${cases}/records.rif`);
        await page.click('#option-0');
        await showTable();
        const lefts = () => page.$eval('#table-scroll', (s) => {
          const left = (e) => Math.round(e.getBoundingClientRect().left - s.getBoundingClientRect().left);
          const row = s.querySelector('#table-rows .table-row');
          const head = s.querySelector('#table-head');
          return {scroll: s.scrollLeft, head: left(head.children[0]), first: left(row.children[0]),
            second: left(row.children[1]), wide: s.scrollWidth - s.clientWidth};
        });
        const at = await lefts();
        assert.ok(at.wide > 100, `the table is wider than the window: ${JSON.stringify(at)}`);
        await page.$eval('#table-scroll', (s) => { s.scrollLeft = s.scrollWidth; });
        await page.waitForFunction(() => document.querySelector('#table-scroll').scrollLeft > 0);
        const scrolled = await lefts();
        assert.equal(scrolled.head, at.head, JSON.stringify(scrolled));
        assert.equal(scrolled.first, at.first, JSON.stringify(scrolled));
        assert.ok(scrolled.second < at.second - 50, JSON.stringify(scrolled));
        // Another section's table.
        await page.click('#option-1');
        await page.waitForFunction(() => document.querySelector('#table-rows .table-row')?.textContent.includes('192.168.88.1/24'));
        assert.equal((await lefts()).scroll, 0);
        if (process.env.RIFCAT_PICTURES) {
          await page.click('#option-0');
          await showTable();
          await page.$eval('#table-scroll', (s) => { s.scrollLeft = s.scrollWidth; });
          await page.screenshot({path: `${process.env.RIFCAT_PICTURES}/table-scrolled-${width}-${kind}.png`});
        }
        await page.setViewport({width: 1200, height: 800});
      });
    }

    // A table of 40 records of many fields: the record chosen, whole, is
    // taller than its share of a short window, and scrolls on its own.
    const manyFields = makeRif('many-fields.rif', [['interface print detail', 'Flags: X - disabled, R - running\n' +
      Array.from({length: 40}, (_, k) => ` ${k} R  name="ether${k + 1}" type="ether" mtu=1500 l2mtu=1598 ` +
        `mac-address=48:8F:5A:00:00:${String(k).padStart(2, '0')} arp=enabled arp-timeout=auto loop-protect=default\n`)
          .join('')]]);
    // The record chosen, in a short window: whether the rows' chosen one and
    // the record shown whole below them are both in it, each with its share
    // of the height; the page as tall as it was before, and at 1400 px no
    // taller than the window. A row clicked, the last by End, and a row
    // double clicked, whose line is shown.
    for (const [width, height] of [[1400, 700], [420, 700], [320, 600]]) {
      test(`at ${width}\u00D7${height} the record chosen is in the window with the rows, each scrolling on its own`, async () => {
        const page = viewer.page;
        await page.setViewport({width, height});
        await viewer.openFile(manyFields);
        await page.click('#option-0');
        await showTable();
        const tall = await page.evaluate(() => document.documentElement.scrollHeight);
        const seen = () => page.evaluate(() => {
          const box = (e) => e.getBoundingClientRect();
          const row = document.querySelector('#table-rows .table-row.current');
          const scroll = document.getElementById('table-scroll');
          const entry = document.getElementById('table-entry');
          const rows = box(scroll);
          const shown = box(entry);
          // Below the head's row, which stays at the top of the rows.
          const inRows = row !== null && box(row).top >= rows.top + 18 - 0.5 && box(row).bottom <= rows.bottom + 0.5;
          return {at: row?.children[0].textContent, line: entry.hidden ? '' : entry.firstElementChild.textContent,
            rowInWindow: inRows && box(row).top >= 0 && box(row).bottom <= innerHeight + 0.5,
            entryInWindow: !entry.hidden && shown.top >= 0 && shown.bottom <= innerHeight + 0.5,
            shares: rows.height >= 4 * 18 && shown.height >= 3 * 18,
            entryScrolls: entry.scrollHeight <= entry.clientHeight || getComputedStyle(entry).overflowY === 'auto',
            tall: document.documentElement.scrollHeight};
        });
        // Clicks row `n` of those drawn (from 1) on its first cell, the page
        // scrolled just enough for the row to be at the window's foot.
        const clickRow = async (n, count) => {
          await page.waitForFunction((n) => document.querySelector(`#table-rows .table-row:nth-child(${n})`), {}, n);
          const {x, y} = await page.$eval(`#table-rows .table-row:nth-child(${n})`, (row) => {
            const below = row.getBoundingClientRect().bottom - innerHeight;
            if (below > 0) window.scrollBy(0, below);
            const box = row.children[0].getBoundingClientRect();
            return {x: box.left + box.width / 2, y: box.top + box.height / 2};
          });
          await page.mouse.click(x, y, {count});
        };
        const want = (at) => ({at: String(at), line: 'Line ' + (at + 2), rowInWindow: true, entryInWindow: true,
          shares: true, entryScrolls: true, tall});
        await clickRow(2, 1);
        await page.waitForFunction(() => document.querySelector('#table-entry:not([hidden]) > div')?.textContent === 'Line 3');
        assert.deepEqual(await seen(), want(1), 'a row clicked');
        await page.keyboard.press('End');
        await page.waitForFunction(() => document.querySelector('#table-entry:not([hidden]) > div')?.textContent === 'Line 41');
        assert.deepEqual(await seen(), want(39), 'End');
        if (width === 1400) assert.ok(tall <= height, `the page is ${tall} px tall`);
        // A double click shows the line of the row it chose, though its
        // first click scrolled the page: the row at the window's foot.
        await page.keyboard.press('Home');
        await page.waitForFunction(() => document.querySelector('#table-entry:not([hidden]) > div')?.textContent === 'Line 2' &&
          document.querySelector('#table-rows .table-row')?.dataset.at === '0');
        if (width < 700) await page.evaluate(() => window.scrollTo(0, 0));
        await clickRow(3, 2);
        await page.waitForSelector('#view:not([hidden]) .row.target');
        assert.match(await page.$eval('#view-rows .row.target', (e) => e.textContent), /name="ether3"/);
        await page.setViewport({width: 1200, height: 800});
      });
    }

    test('fits a 320 px window', async () => {
      const page = viewer.page;
      await page.setViewport({width: 320, height: 640});
      await viewer.openFile(`${cases}/records.rif`);
      await page.click('#option-0');
      await showTable();
      // The page does not scroll sideways; the table does, inside itself.
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true);
      if (process.env.RIFCAT_PICTURES) {
        await page.screenshot({path: `${process.env.RIFCAT_PICTURES}/table-320-${kind}.png`, fullPage: false});
      }
      await page.setViewport({width: 1200, height: 800});
    });
  });
}

for (const kind of puppeteerBrowsers) {
  // A page of its own: no form of records was chosen to be seen as a table.
  describe(`${kind} records read when asked`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    test('a large export\'s text is shown first, its records read when the Table asks, and stopped', async () => {
      const page = viewer.page;
      await page.setViewport({width: 1400, height: 800});
      await viewer.openFile(largeExports());
      const drawn = () => page.evaluate(() => ({
        table: !document.getElementById('table').hidden, text: !document.getElementById('view').hidden,
        toggle: document.getElementById('table-toggle').checked, count: document.getElementById('table-count').textContent,
        first: document.querySelector('#view-rows .row')?.textContent ?? ''}));
      await page.click('#option-0');
      await page.waitForSelector('#table-toggle-label:not([hidden])');
      assert.match((await drawn()).first, /^1# jan\/02\/2025/);
      // The Table shows how far the reading is; Escape stops it, and the
      // text stays once the engine would have read on.
      const stopped = await page.evaluate(() => {
        document.getElementById('table-toggle').click();
        const said = document.getElementById('table-count').textContent;
        document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));
        return said;
      });
      assert.match(stopped, /^Reading the records… 0 %/);
      await new Promise((r) => setTimeout(r, 1500));
      assert.deepEqual(await drawn().then(({table, text, toggle}) => ({table, text, toggle})),
          {table: false, text: true, toggle: false});
      // Asked again, the reading goes on to the rows.
      await page.click('#table-toggle');
      await page.waitForSelector('#table:not([hidden]) .table-row');
      assert.equal((await drawn()).count, '100,000 records');
      // The Table holds for the next export, whose reading another choice
      // stops: the section chosen is shown, and no table after it.
      await page.evaluate(() => new Promise((resolve) => {
        const count = document.getElementById('table-count');
        new MutationObserver((_, observer) => {
          if (!count.textContent.startsWith('Reading the records')) return;
          observer.disconnect();
          document.getElementById('option-2').click();
          resolve();
        }).observe(count, {childList: true, characterData: true, subtree: true});
        document.getElementById('option-1').click();
      }));
      await new Promise((r) => setTimeout(r, 1500));
      const log = await drawn();
      assert.deepEqual([log.table, log.text, log.first], [false, true, '1jan/02 10:00:01 system,info user admin logged in']);
      await page.click('#option-1');
      await page.waitForSelector('#table:not([hidden]) .table-row');
      assert.match(await page.$eval('#table-rows .table-row', (e) => e.textContent), /second rule 0/);
    });
  });
}

for (const kind of puppeteerBrowsers) {
  describe(`${kind} comparison by record`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });

    test('records added, removed and changed, in comparison(), the page and Save diff', async () => {
      const page = viewer.page;
      await viewer.openFile(`${cases}/records-a.rif`);
      await (await page.$('#compare-file')).uploadFile(`${cases}/records-b.rif`);
      await page.waitForFunction(() => window.rifcatViewer.comparing === 'done');
      const rows = await page.evaluate(() => window.rifcatViewer.comparison());
      assert.deepEqual(rows.map((r) => r.records), [
        [{kind: 'changed', identity: 'name=ether2', lineBefore: 6, lineAfter: 6, fields: [
          {key: 'actual-mtu', before: '1500', after: '9000'}, {key: 'flags', before: 'X', after: 'R'}]},
        {kind: 'added', identity: 'name=ether4', lineBefore: 0, lineAfter: 8, fields: []}],
        [{kind: 'removed', identity: 'dst-address=10.0.0.0/24', lineBefore: 2, lineAfter: 0, fields: []}],
        // The header's date, the note and the wrapping are no change.
        [{kind: 'changed', identity: '/ip firewall filter #2', lineBefore: 8, lineAfter: 10, fields: [
          {key: 'in-interface-list', before: '!LAN', after: '!WAN'}]}],
      ]);
      await page.$$eval('.option', (els) => els[0].click());
      await page.waitForSelector('#record-changes:not([hidden]) li');
      assert.deepEqual(await page.$$eval('#record-changes li', (lis) => lis.map((li) => li.textContent)), [
        'changed name=ether2 (A line 6, B line 6)actual-mtu: "1500" → "9000"flags: "X" → "R"',
        'added name=ether4 (B line 8)']);
      const diff = new TextDecoder().decode(await page.evaluate(async () =>
        Array.from(await window.rifcatViewer.diff())).then((bytes) => Uint8Array.from(bytes)));
      assert.ok(diff.endsWith(
          'Records of export: 0 added, 0 removed, 1 changed\n' +
          '  changed /ip firewall filter #2 (lines 8 and 10)\n' +
          '    in-interface-list: "!LAN" -> "!WAN"\n'), diff);
      assert.match(diff, /\nRecords of interface print: 1 added, 0 removed, 1 changed\n/);
      await page.evaluate(() => window.rifcatViewer.closeComparison());
    });
  });
}
