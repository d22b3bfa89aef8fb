// The story of a file in Chromium and Firefox (WebKit's test asks the same
// of it): story() and entries() with each filter, on story.rif.
import assert from 'node:assert/strict';
import {before, describe, test} from 'node:test';

import {cases, pageUrl, puppeteerBrowsers, rifMaker, viewerFor} from './harness.mjs';
import {expectedFindings, expectedOrder, expectedStory, findingsFile, queries, storyFile} from './story_cases.mjs';

// A router that says what it is in three sections and the export, made
// with the project's make-rif: each section's name and text.
const routerSections = [
  ['export', '# jan/02/2025 10:00:00 by RouterOS 7.16.2\n# software id = AB12-CD34\n#\n' +
    '# model = RB5009UG+S+\n# serial number = HCQ0812ABCD\n/interface ethernet\n' +
    'set [ find default-name=ether1 ] comment=uplink\n/system identity\nset name=core-router-7\n'],
  ['system resource print', '                   uptime: 3d4h12m51s\n                  version: 7.16.2 (stable)\n'],
  ['log print', 'jan/02 10:00:05 system,error,critical login failure for user bob from 1.2.3.4 via ssh\n'],
  ['system clock print', '            time: 10:30:00\n            date: jan/02/2025\n  time-zone-name: UTC\n'],
];
// Writes a file of `sections`, each a name and a text; gives its path.
const makeRif = rifMaker('rifcat-story-');
const routerFile = makeRif('router.rif', routerSections);
// An identity of one long word, and nothing else.
const longName = 'edge-' + 'x'.repeat(100);
const longNameFile = makeRif('long-name.rif', [['system identity print', `  name: ${longName}\n`]]);

// The line that says what the router is: for each file and width, its
// parts, each with the section its link shows and the text of the line
// there (null for the clock, whose link shows its section from the start).
const routerLines = [
  ['router.rif', routerFile, 420, [
    ['core-router-7', 'export', 'set name=core-router-7'],
    ['RB5009UG+S+', 'export', '# model = RB5009UG+S+'],
    ['RouterOS 7.16.2', 'export', '# jan/02/2025 10:00:00 by RouterOS 7.16.2'],
    ['serial HCQ0812ABCD', 'export', '# serial number = HCQ0812ABCD'],
    ['up 3d4h12m51s', 'system resource print', '                   uptime: 3d4h12m51s'],
    ['clock 2025-01-02 10:30:00', 'system clock print', null],
  ]],
  ['router.rif', routerFile, 320, null],
  ['story.rif', storyFile, 420, [
    ['RB5009UG+S+', 'export', null], ['RouterOS 7.16.2 (stable)', 'system resource print', null],
    ['serial HE08ABCDE', 'export', null], ['up 3d4h12m51s', 'system resource print', null],
    ['clock 2025-01-02 00:30:00', 'system clock print', null],
  ]],
  ['groups.rif', `${cases}/groups.rif`, 420, []],
  ['long-name.rif', longNameFile, 320, [[longName, 'system identity print', `  name: ${longName}`]]],
];

// A log of 200 entries, a second apart, each message long enough to be
// cut in a narrow window; entry 50 is an error. The clock gives their year.
const stamp = (k) => `jan/02 10:${String(Math.floor(k / 60)).padStart(2, '0')}:${String(k % 60).padStart(2, '0')}`;
const longLogFile = makeRif('long-log.rif', [['log print', Array.from({length: 200}, (_, k) =>
  `${stamp(k)} system,${k === 50 ? 'error' : 'info'} entry ${k} of the long log, which says at length what happened\n`)
    .join('')], ['system clock print', routerSections[3][1]]]);

for (const kind of puppeteerBrowsers) {
  describe(`${kind} story`, {timeout: 300000}, () => {
    const context = viewerFor(kind);
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    // The log's row chosen (drawn once its entries have come from the
    // engines), its count, and what it said of a key.
    const chosen = (when) => viewer.page.waitForFunction((when) =>
      document.querySelector('#log-rows .log-row.current .when')?.textContent === when, {}, when);
    const count = (text) => viewer.page.waitForFunction((text) =>
      document.getElementById('log-count').textContent === text, {}, text);
    const said = (text) => viewer.page.waitForFunction((text) =>
      document.getElementById('log-said').textContent === text, {}, text);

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
          /From "yesterday" is not a time/);
    });

    test('the overview tells the facts and the latest errors, each a link to its line', async () => {
      await viewer.openFile(storyFile);
      const page = viewer.page;
      await page.waitForSelector('#overview .latest');
      const facts = await page.$$eval('#overview .facts dt', (dts) =>
        dts.map((dt) => dt.textContent + ': ' + dt.nextElementSibling.textContent));
      // The export's header names another version: flagged, with a link.
      assert.deepEqual(facts, ['Version: 7.16.2 (stable) \u26A0 the file also says 7.15', 'Board: RB5009UG+S+', 'Model: RB5009UG+S+',
        'Serial number: HE08ABCDE', 'Uptime: 3d4h12m51s', 'CPU load: 3%', 'Software ID: AB12-CD34',
        'Clock: 2025-01-02 00:30:00']);
      assert.match(await page.$eval('#overview', (e) => e.textContent),
          /8 log entries: 1 critical, 2 error, 1 warning, 3 info, 1 debug, from 2024-02-29 10:00:00 to 2025-01-02 00:20:00/);
      const latest = await page.$$eval('#overview .latest li', (lis) => lis.map((li) => li.textContent));
      assert.deepEqual(latest, ['✖ error2025-01-02 00:15:00ospf,errorneighbor down',
        '✖ error2025-01-02 00:10:00dhcp,errorlease failed for 10.0.0.9',
        '‼ critical2025-01-01 00:00:05system,criticalwatchdog rebooted the router']);
      // The other version's link and the serial number's go to their lines
      // in the export (section 7).
      for (const k of [1, 4]) {
        await page.$$eval('#overview .facts .jump', (as, k) => as[k].click(), k);
        await page.waitForSelector('#view:not([hidden]) .row');
        assert.equal(await page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]), 'export');
        assert.equal(await page.$eval('#option-6', (e) => e.getAttribute('aria-selected')), 'true');
        if (k === 1) {
          await page.evaluate(() => history.back());
          await page.waitForSelector('#overview:not([hidden]) .facts');
        }
      }
      // Back, and the Overview button, give the overview again.
      await page.evaluate(() => history.back());
      await page.waitForSelector('#overview:not([hidden])');
      // The clock is a link to the section it was read from.
      await page.$$eval('#overview .facts dd', (dds) => dds.at(-1).querySelector('.jump').click());
      await page.waitForSelector('#view:not([hidden]) .row');
      assert.equal(await page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]), 'system clock print');
      await page.evaluate(() => history.back());
      await page.waitForSelector('#overview:not([hidden]) .facts');
      await page.$$eval('#overview .latest .jump', (as) => as[2].click());
      await page.waitForSelector('#view:not([hidden]) .row');
      assert.equal(await page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]), 'log print');
      await page.click('#show-overview');
      await page.waitForSelector('#overview:not([hidden])');
    });

    for (const [name, file, width, parts] of routerLines) {
      test(`at ${width} px the overview of ${name} first says what the router is, each part a link to its line`,
          async () => {
            const page = viewer.page;
            await page.setViewport({width, height: 800});
            await viewer.openFile(file);
            // Told, its findings read.
            await page.waitForSelector('#overview .overview-entries');
            await page.waitForFunction(() => {
              const said = document.querySelector('#overview .findings p');
              return said !== null && !said.textContent.startsWith('Looking');
            });
            const line = await page.$$eval('#overview .overview-router .jump', (as) => as.map((a) => a.textContent));
            if (parts === null) {
              // The same parts as wider; the line wraps, cut nowhere.
              assert.equal(line.length, 6);
            } else {
              assert.deepEqual(line, parts.map(([text]) => text));
            }
            if (line.length === 0) {
              assert.equal(await page.$('#overview .overview-router'), null);
              await page.setViewport({width: 1200, height: 800});
              return;
            }
            // Above the findings and the facts, and whole in the window.
            assert.ok(await page.$eval('#overview', (o) => {
              const router = o.querySelector('.overview-router');
              return [o.querySelector('.findings'), o.querySelector('.facts')].every((e) =>
                router.compareDocumentPosition(e) === Node.DOCUMENT_POSITION_FOLLOWING);
            }));
            assert.ok(await page.$eval('#overview .overview-router', (p) => {
              const box = p.getBoundingClientRect();
              return p.scrollWidth <= p.clientWidth && box.bottom <= innerHeight &&
                [...p.querySelectorAll('.jump')].every((a) => [...a.getClientRects()].every((r) =>
                  r.left >= box.left - 1 && r.right <= box.right + 1));
            }));
            assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
            // The facts below it are cut nowhere either.
            assert.ok(await page.$eval('#overview .facts', (facts) => {
              const box = facts.getBoundingClientRect();
              return [...facts.querySelectorAll('.jump')].every((a) => [...a.getClientRects()].every((r) =>
                r.left >= box.left - 1 && r.right <= box.right + 1));
            }));
            for (const [k, [, title, text]] of (parts ?? []).entries()) {
              await page.$$eval('#overview .overview-router .jump', (as, k) => as[k].click(), k);
              await page.waitForSelector('#view:not([hidden]) .row');
              assert.equal(await page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]), title);
              if (text !== null) {
                await page.waitForSelector('#view-rows .row.target');
                assert.equal(await page.$eval('#view-rows .row.target .tx', (e) => e.textContent), text);
              }
              await page.evaluate(() => history.back());
              await page.waitForSelector('#overview:not([hidden]) .overview-router');
            }
            await page.setViewport({width: 1200, height: 800});
          });
    }

    test('the timeline: a bar or a range chosen is shown in the log, and zoomed into', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.waitForSelector('#overview .tl-bar');
      const bars = () => page.$$eval('#overview .tl-bar', (bs) => bs.map((b) => b.getAttribute('aria-label')));
      const all = await bars();
      const busy = all.map((t, i) => [i, Number(/: (\d+) entr/.exec(t)?.[1] ?? 0)]).filter(([, n]) => n > 0);
      assert.equal(busy.reduce((sum, [, n]) => sum + n, 0), 8);
      // The first busy bar, then Shift and the last: the whole span of entries.
      const [firstBar] = busy[0];
      const [lastBar, lastCount] = busy.at(-1);
      await page.$$eval('#overview .tl-bar', (bs, i) => bs[i].click(), lastBar);
      await page.click('#tl-show');
      await page.waitForFunction((n) => document.getElementById('log-count').textContent ===
        (n === 1 ? '1 entry' : n + ' entries'), {}, lastCount);
      await page.click('#show-overview');
      await page.waitForSelector('#overview .tl-bar');
      await page.$$eval('#overview .tl-bar', (bs, i) => bs[i].click(), firstBar);
      await page.keyboard.down('Shift');
      await page.$$eval('#overview .tl-bar', (bs) => bs.at(-1).dispatchEvent(
          new MouseEvent('click', {bubbles: true, shiftKey: true})));
      await page.keyboard.up('Shift');
      assert.equal(await page.$$eval('#overview .tl-bar.chosen', (bs) => bs.length), all.length - firstBar);
      // What is chosen is counted, and the axis names the dates.
      assert.match(await page.$eval('.tl-chosen', (p) => p.textContent), /^Chosen: 8 entries, from 2024-02-2\d /);
      const axis = await page.$$eval('.tl-axis span', (ls) => ls.map((l) => l.textContent));
      assert.ok(axis.length >= 2 && axis.every((l) => /^\d{4}-\d\d-\d\d$/.test(l)), JSON.stringify(axis));
      assert.equal(await page.$eval('#tl-zoom-back', (b) => b.disabled), true);
      // Zoomed into the last bar alone: finer buckets; one step out; then
      // in again, and the whole span.
      for (const out of ['#tl-zoom-back', '#tl-zoom-out']) {
        await page.$$eval('#overview .tl-bar', (bs, i) => bs[i].click(), lastBar);
        await page.click('#tl-zoom-in');
        await page.waitForFunction((n) => document.querySelectorAll('#overview .tl-bar').length !== n, {}, all.length);
        // The span zoomed into runs from its first entry to its last, in
        // hours or minutes: no bar at either end is empty.
        const zoomed = (await bars()).map((t) => Number(/: (\d+) entr/.exec(t)?.[1] ?? 0));
        assert.ok(zoomed[0] > 0 && zoomed.at(-1) > 0, JSON.stringify(zoomed));
        assert.ok((await page.$$eval('.tl-axis span', (ls) => ls.map((l) => l.textContent))).every((l) => /\d\d:\d\d$/.test(l)));
        await page.click(out);
        await page.waitForFunction((n) => document.querySelectorAll('#overview .tl-bar').length === n, {}, all.length);
      }
    });

    test('the log: every entry in time order, its filters, its keys, and an entry shown at its line', async () => {
      const page = viewer.page;
      // A file opened anew: its log's filters start anew.
      await viewer.openFile(storyFile);
      await page.click('#show-log');
      await page.waitForSelector('#log-rows .log-row');
      const rows = () => page.$$eval('#log-rows .log-row', (els) =>
        els.map((r) => [r.querySelector('.when').textContent, r.querySelector('.section').textContent]));
      assert.deepEqual((await rows()).map((r) => r[0]), expectedOrder.map(([, , t]) => t.replace('T', ' ')));
      assert.equal(await page.$eval('#log-count', (e) => e.textContent), '8 entries');
      // A severity off, then a topic clicked.
      await page.click('#log-info');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '5 entries');
      await page.$$eval('#log-rows .topic', (bs) => bs.find((b) => b.textContent === 'ospf').click());
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '1 entry');
      assert.deepEqual(await rows(), [['2025-01-02 00:15:00', 'log print:1']]);
      // Text and a range, typed.
      await page.click('#log-info');
      await page.$eval('#log-topic', (e) => {
        e.value = '';
      });
      await page.type('#log-from', '2025-01-01 00:00:00');
      await page.type('#log-text', 'NEIGHBOR');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '2 entries');
      assert.deepEqual((await rows()).map((r) => r[0]), ['2025-01-02 00:15:00', '2025-01-02 00:16:00']);
      for (const id of ['#log-from', '#log-text']) await page.$eval(id, (e) => {
        e.value = '';
      });
      await page.type('#log-text', ' ');
      await page.keyboard.press('Backspace');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '8 entries');
      // e and E go through the errors and criticals, w to the warning.
      await page.focus('#log-scroll');
      await page.keyboard.press('e');
      await chosen('2025-01-01 00:00:05');
      await page.keyboard.press('e');
      await chosen('2025-01-02 00:10:00');
      await page.keyboard.press('E');
      await chosen('2025-01-01 00:00:05');
      // The one warning is earlier: w stays, and says so.
      await page.keyboard.press('w');
      await said('No later warning');
      await chosen('2025-01-01 00:00:05');
      await page.keyboard.press('W');
      await chosen('2024-11-05 08:00:00');
      // Enter shows it in its section.
      await page.keyboard.press('Enter');
      await page.waitForSelector('#view:not([hidden]) .row');
      assert.equal(await page.$eval('#option-0', (e) => e.getAttribute('aria-selected')), 'true');
    });

    test('the log takes its keys once shown; a click chooses a row, a double click shows its line, and Back returns to that row', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.click('#show-log');
      await page.waitForSelector('#log-rows .log-row');
      // It opens at the latest error: e has none later to go to, and says so.
      await chosen('2025-01-02 00:15:00');
      await page.keyboard.press('e');
      await said('No later error');
      await chosen('2025-01-02 00:15:00');
      await page.keyboard.press('E');
      await chosen('2025-01-02 00:10:00');
      await page.keyboard.press('W');
      await chosen('2024-11-05 08:00:00');
      await page.keyboard.press('W');
      await said('No earlier warning');
      await page.click('#log-warning');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '7 entries');
      await page.click('#log-rows .log-row:nth-child(2)');
      await chosen(expectedOrder.filter(([, , t]) => t !== '2024-11-05T08:00:00')[1][2].replace('T', ' '));
      assert.equal(await page.$eval('#view', (e) => e.hidden), true);
      await page.keyboard.press('w');
      await said('No warning among the entries shown');
      const third = await page.$eval('#log-rows .log-row:nth-child(3) .when', (e) => e.textContent);
      await page.click('#log-rows .log-row:nth-child(3)', {count: 2});
      await page.waitForSelector('#view:not([hidden]) .row');
      await page.evaluate(() => history.back());
      await page.waitForSelector('#log:not([hidden])');
      await chosen(third);
      assert.match(await page.evaluate(() => location.hash), /&e=3$/);
    });

    // The list's keys, in a wide and a narrow window, from the first row;
    // each step's row chosen (by its place) and what the log says of it: a
    // key with no row left to go to stays, and says so. PageDown goes on
    // some rows, PageUp back by as many; e and E go on working among them.
    const logSteps = [['Home', 0, ''], ['ArrowUp', 0, 'No earlier entry'], ['ArrowDown', 1, ''],
      ['PageDown', 'further', ''], ['PageUp', 1, ''], ['End', 199, ''], ['ArrowDown', 199, 'No later entry'],
      ['PageDown', 199, 'No later entry'], ['ArrowUp', 198, ''], ['E', 50, ''], ['ArrowDown', 51, ''],
      ['e', 51, 'No later error'], ['PageUp', 'nearer', ''], ['Home', 0, ''], ['PageUp', 0, 'No earlier entry']];
    for (const [width, height] of [[1400, 700], [320, 600]]) {
      test(`at ${width}\u00D7${height} the log's keys move its chosen row, kept in sight, and say where none is left`,
          async () => {
            const page = viewer.page;
            await page.setViewport({width, height});
            await viewer.openFile(longLogFile);
            await page.click('#show-log');
            await page.waitForSelector('#log-rows .log-row.current');
            // The row chosen, as the focused grid's active descendant says;
            // whether it is whole in sight; what the log said.
            const state = () => {
              const grid = document.activeElement;
              const row = document.getElementById(grid?.getAttribute('aria-activedescendant') ?? '');
              const box = row?.getBoundingClientRect();
              const sight = grid?.getBoundingClientRect();
              return {grid: grid?.id, at: row ? Number(row.getAttribute('aria-rowindex')) - 1 : -1,
                selected: row?.getAttribute('aria-selected'), current: row?.classList.contains('current'),
                inSight: box !== undefined && sight !== undefined && box.top >= sight.top - 0.5 &&
                  box.bottom <= sight.bottom + 0.5 && box.top >= 0 && box.bottom <= innerHeight + 0.5,
                said: document.getElementById('log-said').textContent};
            };
            // It opens at the error.
            await page.waitForFunction(`(${state})().at === 50`);
            let before = 50;
            for (const [key, want, words] of logSteps) {
              await page.keyboard.press(key);
              // The rows are drawn once the engine has answered: what is
              // asserted is the state once it is what the step wants, or
              // after a while.
              await page.waitForFunction(`(() => {
                const s = (${state})();
                const want = ${JSON.stringify(want)};
                return (want === 'further' ? s.at > ${before} : want === 'nearer' ? s.at < ${before} : s.at === want) &&
                  s.current && s.inSight && s.said === ${JSON.stringify(words)};
              })()`, {timeout: 5000}).catch(() => {});
              const got = await page.evaluate(state);
              const at = want === 'further' ? got.at > before && got.at < 199 ? got.at : -1 :
                want === 'nearer' ? got.at < before && got.at > 0 ? got.at : -1 : want;
              assert.deepEqual(got, {grid: 'log-scroll', at, selected: 'true', current: true, inSight: true, said: words},
                  `${key} after row ${before}`);
              before = got.at;
            }
            // The address names the row chosen.
            await page.waitForFunction(() => /&e=1$/.test(location.hash));
            await page.setViewport({width: 1200, height: 800});
          });
    }

    // The row chosen in the log: its place, how many characters wide its
    // message is, whether the message is under the time and on how many
    // lines, whether the row is whole in sight, and the gap to the next.
    const chosenLayout = () => {
      const row = document.querySelector('#log-rows .log-row.current');
      if (!row) return null;
      const box = (e) => e.getBoundingClientRect();
      const when = box(row.querySelector('.when'));
      const message = box(row.querySelector('.message'));
      const sight = box(document.getElementById('log-scroll'));
      // The time is monospace: its width over its characters is one.
      const ch = when.width / row.querySelector('.when').textContent.length;
      return {at: row.dataset.at, chars: Math.floor(message.width / ch), under: message.top >= when.bottom - 0.5,
        lines: Math.round(message.height / 18),
        inSight: box(row).top >= sight.top - 0.5 && box(row).bottom <= sight.bottom + 0.5,
        next: Math.round(box(row.nextElementSibling).top - box(row).bottom)};
    };
    // A message is readable at every width: on the time's line while there
    // is room, under it on two lines below 480 px; the window resized from
    // one to the other keeps the row chosen in sight. Each width, the
    // fewest characters its message shows on a line.
    test('the log\'s message is readable at every width, and its chosen row stays in sight as the window narrows',
        async () => {
          const page = viewer.page;
          await page.setViewport({width: 1400, height: 700});
          await viewer.openFile(longLogFile);
          await page.click('#show-log');
          await page.waitForSelector('#log-rows .log-row.current[data-at="50"]');
          for (const [width, height, under, chars] of [[1400, 700, false, 60], [320, 600, true, 30],
            [420, 700, true, 40], [600, 700, false, 20], [320, 600, true, 30]]) {
            await page.setViewport({width, height});
            await page.waitForFunction(`(${chosenLayout})()?.inSight`, {timeout: 5000}).catch(() => {});
            const got = await page.evaluate(chosenLayout);
            assert.ok(got && got.chars >= chars, `${width} px: ${JSON.stringify(got)}`);
            assert.deepEqual({...got, chars}, {at: '50', chars, under, lines: under ? 2 : 1, inSight: true, next: 0},
                `${width} px`);
          }
          await page.setViewport({width: 1200, height: 800});
        });

    test('the log opens at the latest error; severities at once; the overview links to all its errors', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.waitForSelector('#overview-all-errors');
      assert.equal(await page.$eval('#overview-all-errors', (b) => b.textContent),
          'All 3 critical and error entries in the log');
      await page.click('#overview-all-errors');
      await count('3 entries');
      await chosen('2025-01-02 00:15:00');
      for (const [name, want] of [['Warnings and worse', '4 entries'], ['All', '8 entries'], ['Errors and worse', '3 entries']]) {
        await page.$$eval('.log-only', (bs, name) => bs.find((b) => b.textContent === name).click(), name);
        await count(want);
      }
      // In a narrow window the latest errors' messages are whole.
      await page.setViewport({width: 420, height: 700});
      await page.click('#show-overview');
      await page.waitForSelector('#overview .latest .message');
      assert.ok(await page.$$eval('#overview .latest .message', (ms) => ms.every((m) => m.scrollWidth <= m.clientWidth)));
      await page.setViewport({width: 1200, height: 800});
    });

    test('a file with no clock: the overview says so, counts the entries with no time and those from before the clock was set, and shows the latter in the log', async () => {
      const page = viewer.page;
      await viewer.openFile(`${cases}/no-clock.rif`);
      await page.waitForSelector('#overview-before-clock');
      const text = (selector) => page.$eval(selector, (e) => e.textContent);
      const facts = await page.$$eval('#overview .facts dt, #overview .facts dd', (els) => els.map((e) => e.textContent));
      assert.deepEqual(facts.slice(-2), ['Clock', 'none in this file (no clock print, and no export header)']);
      assert.match(await text('.overview-entries'), /from 2025-01-05 09:00:00 to 2025-01-05 10:00:00\.$/);
      assert.equal(await text('.overview-untimed'),
          '1 entry has no time: its line leaves out the date, and the file has no clock to date it by. ' +
          'The log lists it last.');
      assert.match(await text('p.overview-before-clock'), /^3 entries from before the router's clock was set/);
      await page.click('#overview-before-clock');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '3 entries');
      assert.equal(await page.$eval('#log-to', (e) => e.value), '2025-01-05 08:59:59');
    });

    test('a message of many lines shows them all in its row, marked as more, and the entry chosen whole with what was found', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.click('#show-log');
      await page.waitForSelector('#log-rows .log-row');
      await page.type('#log-text', 'FULL');
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '1 entry');
      assert.equal(await page.$eval('#log-rows .log-row .message', (m) => m.textContent),
          '+1 neighbor down \u23CE   state Full to Down');
      await page.click('#log-rows .log-row');
      await page.waitForSelector('#log-entry:not([hidden]) mark');
      assert.deepEqual(await page.$eval('#log-entry', (e) => [e.lastElementChild.textContent,
        [...e.querySelectorAll('mark')].map((m) => m.textContent)]), ['neighbor down\n  state Full to Down', ['Full']]);
    });

    test('From and To take a date alone, minutes and RouterOS\'s forms; a bound that is no time is marked at its field, and the rows stay', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.click('#show-log');
      await page.waitForSelector('#log-rows .log-row');
      const write = async (id, text) => {
        await page.$eval(id, (e) => {
          e.value = '';
        });
        await page.type(id, text);
      };
      await write('#log-from', 'jan/02/2025');
      await count('4 entries');
      await write('#log-to', '2025-01-02 00:15');
      await count('2 entries');
      await write('#log-to', '2025-01-02');
      await count('4 entries');
      await write('#log-from', '2025-01-02 25:00');
      await page.waitForSelector('#log-from[aria-invalid="true"]');
      assert.match(await page.$eval('#log-said', (e) => e.textContent), /^From "2025-01-02 25:00" is not a time\. Write a date/);
      assert.equal(await page.$eval('#log-count', (e) => e.textContent), '4 entries');
      assert.equal(await page.$$eval('#log-rows .log-row', (rows) => rows.length), 4);
      await write('#log-from', '2024-12-30T23:59:00');
      await count('6 entries');
      assert.equal(await page.$eval('#log-from', (e) => e.hasAttribute('aria-invalid')), false);
    });

    test('the fragment names the log and its filters; Back returns to them', async () => {
      const page = viewer.page;
      // A page opened afresh with the fragment (not only a new fragment).
      await page.goto('about:blank');
      await page.goto(pageUrl + '#log&sev=error,critical&text=lease');
      // The start says what the address names, and that the file must be
      // opened again: a page forgets its file when it is left.
      assert.match(await page.$eval('#intro-link', (e) => (e.hidden ? '' : e.textContent)),
          /^This address names the log of a file that this page no longer holds: .* Open the file again to go there\.$/);
      await viewer.openFile(storyFile);
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '1 entry');
      assert.equal(await page.$eval('#log-error', (e) => e.checked), true);
      assert.equal(await page.$eval('#log-info', (e) => e.checked), false);
      await page.click('#log-rows .log-row', {count: 2});
      await page.waitForSelector('#view:not([hidden]) .row');
      // The entry's section, at its line.
      assert.equal(await page.evaluate(() => location.hash), '#s=1&l=8');
      await page.evaluate(() => history.back());
      await page.waitForSelector('#log:not([hidden])');
      assert.match(await page.evaluate(() => location.hash), /^#log&sev=[^&]*&text=lease&e=1$/);
      await page.waitForFunction(() => document.getElementById('log-count').textContent === '1 entry');
      await page.click('#show-overview');
      assert.equal(await page.evaluate(() => location.hash), '');
    });

    test('an export shows its menus as an outline, each a jump to its line', async () => {
      const page = viewer.page;
      await viewer.openFile(storyFile);
      await page.$$eval('.option', (els) => els[6].click());
      await page.waitForSelector('#outline:not([hidden]) .jump');
      assert.deepEqual(await page.$$eval('#outline .jump', (bs) => bs.map((b) => b.textContent)),
          ['/interface bridge1', '/ip address1']);
      await page.$$eval('#outline .jump', (bs) => bs[1].click());
      await page.waitForSelector('#view-rows .row.target');
      assert.equal(await page.$eval('#view-rows .row.target .tx', (e) => e.textContent), '/ip address');
      // A section that is no export has none.
      await page.$$eval('.option', (els) => els[0].click());
      await page.waitForSelector('#view-rows .row');
      assert.equal(await page.$eval('#outline', (e) => e.hidden), true);
    });

    test('the log grouped by message: counts across sections, filters, a group\'s entries, and Back to the group', async () => {
      const page = viewer.page;
      const groupRows = () => page.$$eval('#groups-rows .group-row', (rows) => rows.map((r) =>
        [r.querySelector('.count').textContent, r.querySelector('.sev').textContent,
          r.querySelector('.message').textContent]));
      for (const width of [1400, 420]) {
        await page.setViewport({width, height: 700});
        await viewer.openFile(`${cases}/groups.rif`);
        await page.click('#show-log');
        await page.waitForSelector('#log-rows .log-row');
        await page.click('#log-as-groups');
        await count('4 messages in 7 entries');
        assert.deepEqual(await groupRows(), [
          ['3', '\u203C\u2716', 'login failure for user * from * via *'],
          ['2', '\u25CF', 'ether* link down'],
          ['1', '\u25CF', 'user * logged in from * via *'],
          ['1', '\u25B2', '<b>fan</b> * slow'],
        ]);
        // A message's text stays text; what varies is marked.
        assert.equal(await page.$$eval('#groups-rows b', (b) => b.length), 0);
        assert.equal(await page.$$eval('#groups-rows .group-row:first-child .var', (v) => v.length), 3);
        assert.match(await page.evaluate(() => location.hash), /^#log&g&e=1$/);
        // The filters apply to the groups.
        await page.click('.log-only[data-severities="critical,error"]');
        await count('1 message in 3 entries');
        await page.click('.log-only[data-severities=""]');
        await count('4 messages in 7 entries');
        // A click chooses a group, the keys another; Enter shows its entries.
        await page.click('#groups-rows .group-row[data-at="0"]');
        await page.waitForSelector('#groups-rows .group-row.current[data-at="0"]');
        await page.keyboard.press('ArrowDown');
        await page.waitForSelector('#groups-rows .group-row.current[data-at="1"]');
        // The group chosen is shown whole below the rows.
        assert.equal(await page.$eval('#log-entry', (e) => (e.hidden ? '' : e.lastElementChild.textContent)),
            'ether* link down');
        await page.keyboard.press('Enter');
        await count('2 entries');
        assert.equal(await page.$eval('#log-shape-text', (e) => e.textContent), 'Only the message \u201Cether* link down\u201D');
        assert.deepEqual(await page.$$eval('#log-rows .log-row .message', (m) => m.map((e) => e.textContent)),
            ['ether1 link down', 'ether2 link down']);
        assert.match(await page.evaluate(() => location.hash), /^#log&m=ether\*\+link\+down&e=2$/);
        // Back to the groups, at the group chosen.
        await page.evaluate(() => history.back());
        await page.waitForSelector('#groups-scroll:not([hidden]) .group-row.current[data-at="1"]');
        await count('4 messages in 7 entries');
        // A double click opens a group too, and Every message shows them all.
        await page.click('#groups-rows .group-row[data-at="0"]', {count: 2});
        await count('3 entries');
        await page.click('#log-shape-clear');
        await count('7 entries');
        assert.equal(await page.$eval('#log-shape', (e) => e.hidden), true);
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth));
      }
      await page.setViewport({width: 1200, height: 800});
    });

    test('the findings: what findings() gives, on the overview above the facts, each place a link to its line', async () => {
      const page = viewer.page;
      for (const width of [1400, 420]) {
        await page.setViewport({width, height: 800});
        await viewer.openFile(findingsFile);
        assert.deepEqual(await page.evaluate(() => window.rifcatViewer.findings()), expectedFindings);
        await page.waitForSelector('#overview .finding-list');
        const shown = await page.$$eval('#overview .finding', (items) => items.map((li) =>
          [li.dataset.id, li.querySelector('.finding-title').textContent]));
        assert.deepEqual(shown, expectedFindings.map((f) => [f.id, f.title]));
        assert.equal(await page.$eval('.findings-counts', (p) => p.textContent), '9 findings: 2 errors, 5 warnings, 2 info.');
        // Above the facts; a name that repeats is told apart.
        assert.ok(await page.$eval('#overview', (o) => o.querySelector('.findings').compareDocumentPosition(
            o.querySelector('.facts')) === Node.DOCUMENT_POSITION_FOLLOWING));
        const logins = await page.$$eval('.finding[data-id="login-failures"] .jump-line', (bs) => bs.map((b) => b.textContent));
        assert.deepEqual(logins.slice(0, 2), ['log print #2:5', 'log print:5']);
        // The SOCKS line of the export, shown and marked.
        await page.click('.finding[data-id="socks-enabled"] .jump-line');
        await page.waitForSelector('#view:not([hidden]) .row.target');
        assert.equal(await page.$eval('#content-title', (e) => e.textContent.split(' — ')[0]), 'export');
        assert.equal(await page.$eval('#view-rows .row.target .tx', (e) => e.textContent), 'set enabled=yes');
        assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth));
      }
      await page.setViewport({width: 1200, height: 800});
    });

    test('no request left the page, and no CSP violation, page error or console error happened', async () => {
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
