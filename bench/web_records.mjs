// The records of a large table in Chromium and Firefox: the time records()
// takes (the engine reads them, the worker and the page take them), the
// Table view's first draw after its toggle, a sort by a column and a
// filter, and the longest main-thread task meanwhile.
//   node bench/web_records.mjs RUNS FILE...   (bench/run-web sets the page's path)
import {launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, watchMainThread} from './web_measure.mjs';

const [runsArg, ...files] = process.argv.slice(2);
const runs = Number(runsArg || 3);

for (const file of files) {
  for (const kind of ['chromium', 'firefox']) {
    const got = {records: [], read: [], toggle: [], sort: [], filter: [], task: []};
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
        // The section chosen asks for its records; the toggle draws them.
        await page.$$eval('.option', (els) => els[0].click());
        await page.waitForSelector('#table-toggle-label:not([hidden])', {timeout: 120000});
        await page.evaluate(watchMainThread);
        const drawn = await page.evaluate(async () => {
          const toggle = document.getElementById('table-toggle');
          const t0 = performance.now();
          toggle.click();
          const toggled = performance.now() - t0;
          await new Promise((resolve) => requestAnimationFrame(() => resolve()));
          const rows = document.querySelectorAll('#table-rows .table-row').length;
          const sortAt = performance.now();
          document.querySelectorAll('#table-head button')[2].click();
          const sorted = performance.now() - sortAt;
          const filter = document.getElementById('table-filter');
          filter.value = 'ether12';
          const filterAt = performance.now();
          filter.dispatchEvent(new Event('input'));
          return {toggled, rows, sorted, filtered: performance.now() - filterAt};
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
      `${median(got.read).toFixed(0)} ms; table drawn ${median(got.toggle).toFixed(1)} ms after its toggle; ` +
      `sorted ${median(got.sort).toFixed(0)} ms; filtered ${median(got.filter).toFixed(0)} ms; ` +
      `longest task ${median(got.task).toFixed(0)} ms`);
  }
}
