// How the viewer's cost grows with the number of sections: opens each FILE
// (made by make-many-sections) through the page's file input in headless
// Chromium and Firefox, RUNS times each, and reports the time from choosing
// the file until every section is listed, and the longest main-thread task
// while it loads, while the list is filtered and while it is walked with
// the keys.
//   node bench/web_sections.mjs RUNS FILE...   (bench/run-web sets the paths)
import {launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, watchMainThread} from './web_measure.mjs';

const [runsArg, ...files] = process.argv.slice(2);
const runs = Number(runsArg || 3);

// In the page: types into the filter and walks the list with the keys,
// recording the longest task of each.
async function interact(page) {
  const phase = async (work) => {
    await page.evaluate(() => {
      window.__longest.task = 0;
      window.__longest.gap = 0;
    });
    await work();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    return page.evaluate(() => ({task: window.__longest.task, gap: window.__longest.gap}));
  };
  const filter = await phase(async () => {
    await page.focus('#filter');
    await page.keyboard.type('9', {delay: 20});
    await page.keyboard.type('9', {delay: 20});
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
  });
  const keys = await phase(async () => {
    await page.$eval('#list', (e) => e.focus());
    await page.keyboard.press('End');
    for (let i = 0; i < 20; i++) await page.keyboard.press('k');
    await page.keyboard.press('Home');
    for (let i = 0; i < 20; i++) await page.keyboard.press('j');
  });
  return {filter, keys};
}

for (const file of files) {
  const want = Number(file.match(/(\d+)\.rif$/)[1]);
  for (const kind of ['chromium', 'firefox']) {
    const times = [];
    const loading = [];
    const filtering = [];
    const walking = [];
    let observer = false;
    for (let i = 0; i < runs; i++) {
      const browser = await launchPuppeteer(kind);
      try {
        const viewer = await PuppeteerViewer.open(browser, kind);
        await viewer.page.evaluate(watchMainThread);
        const t0 = Date.now();
        await viewer.openFile(file, {wait: false});
        await viewer.page.waitForFunction((want) =>
          window.rifcatViewer.state === 'done' &&
            window.rifcatViewer.sections().length === want &&
            [want.toLocaleString(), String(want)].some((n) =>
              document.getElementById('counts').textContent.startsWith(n + ' sections')),
        {timeout: 600000, polling: 20}, want);
        times.push((Date.now() - t0) / 1000);
        const longest = await viewer.page.evaluate(() => window.__longest);
        observer = longest.observer;
        loading.push(observer ? longest.task : longest.gap);
        const r = await interact(viewer.page);
        filtering.push(observer ? r.filter.task : r.filter.gap);
        walking.push(observer ? r.keys.task : r.keys.gap);
        const problems = await viewer.allProblems();
        if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
      } finally {
        await browser.close();
      }
    }
    const what = observer ? 'task' : 'heartbeat gap';
    // The long-task observer reports only tasks of 50 ms and more.
    const longest = (xs) => (observer && Math.max(...xs) === 0 ? 'under 50' : Math.max(...xs).toFixed(0));
    console.log(`${kind.padEnd(9)} ${want} sections listed in ${median(times).toFixed(2)} s ` +
        `(median; ${Math.min(...times).toFixed(2)} to ${Math.max(...times).toFixed(2)}); ` +
        `longest ${what}: loading ${longest(loading)} ms, ` +
        `filtering ${longest(filtering)} ms, keys ${longest(walking)} ms`);
  }
}
