// The records of a large table in Chromium and Firefox: the Table toggle
// shown after the section's click, the Table view's first draw after its
// toggle (the engine reads the records then), a sort by a column and a
// filter, the longest
// main-thread task meanwhile, and the time the whole model takes through
// records() (the engine reads it, the worker and the page take it in).
//   node bench/web_records.mjs RUNS FILE...   (bench/run-web sets the page's path)
import {launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, watchMainThread} from './web_measure.mjs';

const [runsArg, ...files] = process.argv.slice(2);
const runs = Number(runsArg || 3);

for (const file of files) {
  for (const kind of ['chromium', 'firefox']) {
    const got = {records: [], read: [], open: [], toggle: [], sort: [], filter: [], task: []};
    for (let i = 0; i < runs; i++) {
      const browser = await launchPuppeteer(kind);
      try {
        const viewer = await PuppeteerViewer.open(browser, kind);
        await viewer.openFile(file);
        const page = viewer.page;
        const r = await page.evaluate(async () => {
          const t0 = performance.now();
          const records = await window.rifcatViewer.records(1);
          return {ms: performance.now() - t0, n: records.records.length};
        });
        got.records.push(r.n);
        got.read.push(r.ms);
        // The section chosen has the engine tell the form of its records;
        // the toggle is shown once it has, and the records are read when
        // it is turned on.
        const opened = await page.evaluate(() => new Promise((resolve) => {
          const label = document.getElementById('table-toggle-label');
          const t0 = performance.now();
          new MutationObserver((_, observer) => {
            if (label.hidden) return;
            observer.disconnect();
            resolve(performance.now() - t0);
          }).observe(label, {attributes: true});
          document.querySelector('.option').click();
        }));
        got.open.push(opened);
        await page.evaluate(watchMainThread, false);
        const drawn = await page.evaluate(async () => {
          const rows = document.getElementById('table-rows');
          // Resolves once the rows drawn change, and how long it took.
          const redrawn = (act) => new Promise((resolve) => {
            const t0 = performance.now();
            new MutationObserver((_, observer) => {
              observer.disconnect();
              resolve(performance.now() - t0);
            }).observe(rows, {childList: true});
            act();
          });
          const toggled = await redrawn(() => document.getElementById('table-toggle').click());
          const n = rows.children.length;
          const sorted = await redrawn(() => document.querySelectorAll('#table-head button')[2].click());
          const filter = document.getElementById('table-filter');
          const filtered = await redrawn(() => {
            filter.value = '12';
            filter.dispatchEvent(new Event('input'));
          });
          return {toggled, rows: n, sorted, filtered};
        });
        if (drawn.rows === 0) throw new Error('the table drew no rows');
        got.toggle.push(drawn.toggled);
        got.sort.push(drawn.sorted);
        got.filter.push(drawn.filtered);
        got.task.push((await page.evaluate(() => window.__longest)).task);
      } finally {
        await browser.close();
      }
    }
    console.log(`${kind} ${file}: ${got.records[0].toLocaleString()} records; records() ` +
      `${median(got.read).toFixed(0)} ms; the toggle shown ${median(got.open).toFixed(0)} ms after the click; ` +
      `the records read and the table drawn ${median(got.toggle).toFixed(0)} ms after its toggle; ` +
      `sorted ${median(got.sort).toFixed(0)} ms; filtered ${median(got.filter).toFixed(0)} ms; ` +
      `longest task ${median(got.task).toFixed(0)} ms`);
  }
}
