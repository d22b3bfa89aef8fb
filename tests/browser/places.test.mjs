// Where the focus, the address and the scrolling go, in Chromium and
// Firefox, at the widths where it shows: the help gives the focus back,
// an address names the line a link went to and is followed, the log's keys
// stop at its ends and say so, its chosen row is known to a screen reader
// and whole above the entry shown below it, so are the groups' and the
// section list's, only the panes scroll, the overview keeps
// its keys, and a log of many years keeps the year in a narrow window.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {cases, pageUrl, puppeteerBrowsers, rifMaker, viewerFor} from './harness.mjs';
import {findingsFile} from './story_cases.mjs';

// Writes a file of `sections`, each a name and a text; gives its path.
const makeRif = rifMaker('rifcat-places-');

// A log of 400 entries, ten seconds apart, with three errors: the 101st,
// the 397th, of four lines, and the last.
const longLog = makeRif('long-log.rif', [
  ['system clock print', '            time: 12:00:00\n            date: jan/02/2025\n'],
  ['log print', Array.from({length: 400}, (_, k) => {
    const t = 10 * 3600 + 10 * k;
    const time = [Math.floor(t / 3600), Math.floor(t / 60) % 60, t % 60].map((n) => String(n).padStart(2, '0')).join(':');
    const error = k === 100 || k === 396 || k === 399;
    return `jan/02 ${time} system,${error ? 'error' : 'info'} entry ${k + 1}` +
      (k === 396 ? '\n  its second line\n  its third line\n  its fourth line' : '') + '\n';
  }).join('')],
]);

// A file of 60 sections, more than the list shows at once.
const manySections = makeRif('sixty.rif', Array.from({length: 60}, (_, k) => [`section ${k + 1}`, `line of ${k + 1}\n`]));

for (const kind of puppeteerBrowsers) {
  describe(`${kind} places`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    let page;
    before(() => {
      viewer = context.viewer;
      page = viewer.page;
    });
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    const target = () => page.$eval('#view-rows .row.target .ln', (e) => Number(e.textContent));
    const title = () => page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]);

    for (const how of ['Escape', 'Close']) {
      test(`the help closed with ${how} gives the focus back to what had it`, async () => {
        await page.setViewport({width: 1400, height: 900});
        await page.focus('#help-button');
        await page.keyboard.press('Enter');
        await page.waitForSelector('#help:not([hidden])');
        assert.equal(await focused(), 'help-close');
        if (how === 'Escape') await page.keyboard.press('Escape');
        else await page.keyboard.press('Enter');
        await page.waitForSelector('#help[hidden]', {hidden: true});
        assert.equal(await focused(), 'help-button');
      });
    }

    test('a link to a line puts the line in the address; Back and an address opened follow it', async () => {
      await page.setViewport({width: 1400, height: 900});
      await viewer.openFile(findingsFile);
      await page.waitForSelector('#overview .finding-list');
      const follow = async (selector) => {
        const before = await page.evaluate(() => location.hash);
        await page.click(selector);
        await page.waitForFunction((was) => location.hash !== was && /^#s=\d+&l=\d+$/.test(location.hash), {}, before);
        await page.waitForSelector('#view:not([hidden]) .row.target');
        const hash = await page.evaluate(() => location.hash);
        assert.equal(await target(), Number(/l=(\d+)/.exec(hash)[1]), hash);
        return hash;
      };
      const socks = await follow('.finding[data-id="socks-enabled"] .jump-line');
      const socksLine = await target();
      // A line of another section, and one of the overview's latest errors.
      await page.click('#show-overview');
      await page.waitForSelector('#overview:not([hidden]) .finding-list');
      const login = await follow('.finding[data-id="login-failures"] .jump-line');
      assert.notEqual(login, socks);
      await page.evaluate(() => history.back());
      await page.waitForFunction(() => !document.getElementById('overview').hidden);
      await page.evaluate(() => history.back());
      await page.waitForFunction((want) => location.hash === want, {}, socks);
      await page.waitForFunction((line) =>
        Number(document.querySelector('#view-rows .row.target .ln')?.textContent) === line, {}, socksLine);
      assert.equal(await title(), 'export');
      // Opened with the address: said at the start, followed once the file is open.
      await page.goto(pageUrl + socks);
      await page.reload();
      assert.match(await page.$eval('#intro-link', (e) => e.textContent),
          new RegExp(`names section \\d+, line ${socksLine} of a file`));
      await viewer.openFile(findingsFile);
      await page.waitForSelector('#view:not([hidden]) .row.target');
      assert.equal(await target(), socksLine);
      assert.equal(await title(), 'export');
      assert.equal(await page.evaluate(() => location.hash), socks);
      await page.goto(pageUrl);
    });

    test('the log\'s keys stop at the last and first entry of their kind and say so; the row chosen is the active descendant', async () => {
      await page.setViewport({width: 1400, height: 900});
      // Errors in 1970 alone, one warning in 2025.
      await viewer.openFile(`${cases}/no-clock.rif`);
      await page.waitForSelector('#show-log:not([disabled])');
      await page.click('#show-log');
      await page.waitForSelector('.log-row.current');
      const current = () => page.$eval('.log-row.current', (r) => r.querySelector('.message')?.textContent ?? '');
      const steps = [
        ['e', 'No later error', 'kernel failure'],
        ['E', 'No earlier error', 'kernel failure'],
        ['w', '', 'offering lease'],
        ['w', 'No later warning', 'offering lease'],
        ['W', 'No earlier warning', 'offering lease'],
        ['E', '', 'kernel failure'],
      ];
      for (const [key, said, row] of steps) {
        await page.keyboard.press(key);
        await page.waitForFunction((want) => document.getElementById('log-said').textContent === want, {}, said);
        await page.waitForFunction((want) =>
          document.querySelector('.log-row.current .message')?.textContent.includes(want), {}, row);
        assert.ok((await current()).includes(row), `${key}: ${await current()}`);
        // The chosen row is the focused list's active descendant, and the one selected.
        assert.deepEqual(await page.evaluate(() => {
          const list = document.activeElement;
          const chosen = document.getElementById(list.getAttribute('aria-activedescendant'));
          return [list.id, list.getAttribute('role'), chosen?.classList.contains('current'),
            chosen?.getAttribute('aria-selected'), document.querySelectorAll('#log-rows [aria-selected="true"]').length];
        }), ['log-scroll', 'grid', true, 'true', 1], key);
      }
    });

    // The log opens at its latest error, and e and E move it: at each
    // step the entry chosen, and where the row chosen is.
    const logSteps = [
      [null, 'entry 400'], ['E', 'entry 397'], ['E', 'entry 101'], ['e', 'entry 397'], ['e', 'entry 400'],
      ['e', 'entry 400'],
    ];
    for (const [width, height] of [[1400, 900], [420, 800]]) {
      test(`at ${width} px the log's chosen row is whole above the entry shown below it, as it opens and as the keys move it`,
          async () => {
            await page.setViewport({width, height});
            await viewer.openFile(longLog);
            await page.waitForSelector('#show-log:not([disabled])');
            await page.click('#show-log');
            for (const [key, message] of logSteps) {
              if (key) await page.keyboard.press(key);
              await page.waitForFunction((want) => new RegExp(`\\b${want}\\b`).test(
                  document.querySelector('.log-row.current .message')?.textContent ?? ''), {}, message);
              await page.waitForSelector('#log-entry:not([hidden])');
              const where = await page.evaluate(() => {
                const scroller = document.getElementById('log-scroll');
                const box = scroller.getBoundingClientRect();
                const row = document.querySelector('.log-row.current').getBoundingClientRect();
                const entry = document.getElementById('log-entry').getBoundingClientRect();
                return {row: [row.top, row.bottom], rows: [box.top + scroller.clientTop,
                  box.top + scroller.clientTop + scroller.clientHeight], entry: entry.top};
              });
              const sight = `${key}: ${JSON.stringify(where)}`;
              assert.ok(where.row[0] >= where.rows[0] - 0.5 && where.row[1] <= where.rows[1] + 0.5, sight);
              assert.ok(where.row[1] <= where.entry + 0.5, sight);
            }
            assert.equal(await page.$eval('#log-said', (e) => e.textContent), 'No later error');
          });
    }

    // The focused list's active descendant: its id and role, whether the
    // one it names is chosen and selected, and how many are selected.
    const activeDescendant = (rows) => page.evaluate((rows) => {
      const list = document.activeElement;
      const chosen = document.getElementById(list.getAttribute('aria-activedescendant'));
      return [list.id, list.getAttribute('role'), chosen?.id ?? null, chosen?.getAttribute('aria-selected') ?? null,
        document.querySelectorAll(`${rows} [aria-selected="true"]`).length];
    }, rows);

    // The groups of groups.rif: from the first, each key, what it says, and
    // the group chosen after it.
    const groupSteps = [
      ['ArrowUp', 'No message above this one', 0], ['ArrowDown', '', 1], ['End', '', 3],
      ['ArrowDown', 'No message below this one', 3], ['PageDown', 'No message below this one', 3],
      ['ArrowUp', '', 2], ['Home', '', 0], ['Home', 'No message above this one', 0],
    ];
    for (const [width, height] of [[1400, 900], [420, 800]]) {
      test(`at ${width} px the groups' chosen row is the active descendant, selected, and whole in sight; a key at an end says so`,
          async () => {
            await page.setViewport({width, height});
            await viewer.openFile(`${cases}/groups.rif`);
            await page.waitForSelector('#show-log:not([disabled])');
            await page.click('#show-log');
            await page.waitForSelector('#log-rows .log-row');
            await page.click('#log-as-groups');
            await page.waitForSelector('#groups-rows .group-row.current[data-at="0"]');
            assert.equal(await focused(), 'groups-scroll');
            for (const [key, said, at] of groupSteps) {
              await page.keyboard.press(key);
              await page.waitForSelector(`#groups-rows .group-row.current[data-at="${at}"]`);
              await page.waitForFunction((want) => document.getElementById('log-said').textContent === want, {}, said);
              assert.deepEqual(await activeDescendant('#groups-rows'),
                  ['groups-scroll', 'grid', `group-row-${at}`, 'true', 1], key);
              assert.ok(await page.evaluate(() => {
                const scroller = document.getElementById('groups-scroll');
                const top = scroller.getBoundingClientRect().top + scroller.clientTop;
                const row = document.querySelector('.group-row.current').getBoundingClientRect();
                return row.top >= top - 0.5 && row.bottom <= top + scroller.clientHeight + 0.5 &&
                  row.bottom <= document.getElementById('log-entry').getBoundingClientRect().top + 0.5;
              }), key);
            }
            // No key went on to the section list.
            assert.match(await page.evaluate(() => location.hash), /^#log&g/);
          });
    }

    // The section list of a file of 60 sections: each key, and the section
    // selected after it.
    const listSteps = [['ArrowDown', 0], ['ArrowDown', 1], ['j', 2], ['End', 59], ['k', 58], ['ArrowUp', 57],
      ['Home', 0]];
    for (const [width, height] of [[1400, 900], [420, 800]]) {
      test(`at ${width} px the section list's selected option is the focused listbox's active descendant as the keys move it`,
          async () => {
            await page.setViewport({width, height});
            await viewer.openFile(manySections);
            await page.waitForSelector('#option-0');
            await page.focus('#list');
            for (const [key, at] of listSteps) {
              await page.keyboard.press(key);
              await page.waitForSelector(`#option-${at}[aria-selected="true"]`);
              assert.deepEqual(await activeDescendant('#list'), ['list', 'listbox', `option-${at}`, 'true', 1], key);
            }
          });
    }

    const fitsWindow = () => page.evaluate(() =>
      document.documentElement.scrollHeight <= window.innerHeight && document.body.scrollHeight <= window.innerHeight);
    test('at 1400 px the document is no taller than the window: only the panes scroll', async () => {
      await page.setViewport({width: 1400, height: 900});
      await viewer.openFile(findingsFile);
      await page.waitForSelector('#overview .finding-list');
      await page.waitForSelector('#overview .tl-axis');
      assert.ok(await page.$eval('#overview', (o) => o.scrollHeight > o.clientHeight), 'the overview scrolls');
      assert.ok(await fitsWindow(), 'the overview');
      await page.click('#show-log');
      await page.waitForSelector('.log-row.current');
      assert.ok(await fitsWindow(), 'the log');
    });

    test('in the overview the keys stay: the arrows, Home and End scroll it, and no section opens', async () => {
      await page.setViewport({width: 1400, height: 900});
      await viewer.openFile(findingsFile);
      await page.waitForSelector('#overview .finding-list .jump-line');
      await page.focus('#overview .finding .jump-line');
      const scrolled = () => page.$eval('#overview', (o) => o.scrollTop);
      const address = await page.evaluate(() => location.hash);
      for (const key of ['ArrowDown', 'j', 'End', 'ArrowUp', 'Home']) {
        const was = await scrolled();
        await page.keyboard.press(key);
        assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('jump-line')), true, key);
        assert.equal(await page.$eval('#overview', (o) => o.hidden), false, key);
        assert.equal(await page.evaluate(() => location.hash), address, key);
        if (key === 'End') {
          await page.waitForFunction((w) => document.getElementById('overview').scrollTop > w, {}, was);
        }
      }
      // The list's keys are the list's.
      await page.focus('#list');
      await page.keyboard.press('ArrowDown');
      await page.waitForFunction(() => /^#s=1$/.test(location.hash));
    });

    for (const [file, years] of [['no-clock.rif', true], ['groups.rif', false]]) {
      test(`at 420 px the log of ${file} ${years ? 'keeps' : 'leaves out'} the year`, async () => {
        await page.setViewport({width: 420, height: 800});
        await viewer.openFile(`${cases}/${file}`);
        await page.waitForSelector('#show-log:not([disabled])');
        await page.click('#show-log');
        await page.waitForSelector('.log-row .when .year');
        const shown = await page.$$eval('.log-row .when .year', (ys) => ys.map((y) => y.getClientRects().length > 0));
        assert.ok(shown.length > 0 && shown.every((s) => s === years), JSON.stringify(shown));
        // The time fits its cell.
        assert.ok(await page.$eval('.log-row .when', (w) => w.scrollWidth <= w.clientWidth + 1));
        await page.setViewport({width: 1400, height: 900});
        assert.ok(await page.$eval('.log-row .when .year', (y) => y.getClientRects().length > 0));
      });
    }

    test('the help says what Save diff writes: each line of its own is of a kind it names', async () => {
      // The kinds of line outside a unified diff's hunks, and what the help calls each.
      const kinds = [
        [/^Failed in /, 'failed in a file'], [/^Binary content differs/, 'binary content'],
        [/^Only in .*, not held/, 'not held'], [/^(The diff was not computed|Not compared)/, 'not compared'],
        [/^Records of .+: \d+ added, \d+ removed, \d+ changed$/, 'Records of SECTION: N added, N removed, N changed'],
        [/^ {2}\S/, 'an indented line for each record'], [/^ {4}\S/, 'its changed fields below'],
      ];
      const help = await page.$eval('#help', (h) => [...h.querySelectorAll('p')].find((p) =>
        p.textContent.includes('Save diff')).textContent.replace(/\s+/g, ' '));
      const seen = new Set();
      for (const [a, b] of [['compare-a.rif', 'compare-b.rif'], ['records-a.rif', 'records-b.rif']]) {
        await viewer.openFile(`${cases}/${a}`);
        await (await page.$('#compare-file')).uploadFile(`${cases}/${b}`);
        await page.waitForFunction(() => window.rifcatViewer.comparing === 'done');
        const diff = new TextDecoder().decode(Uint8Array.from(await page.evaluate(async () =>
          Array.from(await window.rifcatViewer.diff()))));
        let hunk = false;
        let records = false;
        for (const line of diff.replace(/\n$/, '').split('\n')) {
          if (!records && (line.startsWith('--- ') || line.startsWith('+++ ') || line.startsWith('@@ '))) {
            hunk = line.startsWith('@@ ');
            continue;
          }
          if (!records && hunk && /^[ +\-\\]/.test(line)) continue;
          hunk = false;
          records ||= line.startsWith('Records of ');
          const kind = kinds.find(([re]) => re.test(line));
          assert.ok(kind, `a line of no kind the help names: ${JSON.stringify(line)}`);
          seen.add(kind[1]);
        }
        await page.evaluate(() => window.rifcatViewer.closeComparison());
      }
      assert.ok(seen.size >= 5, [...seen].join('; '));
      for (const words of seen) assert.ok(help.includes(words), `the help does not say "${words}": ${help}`);
    });

    test('no request left the page, and no CSP violation, page error or console error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
