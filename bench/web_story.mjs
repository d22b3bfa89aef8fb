// The story of a large log in Chromium and Firefox: the time from "done"
// until story() resolves, then until findings() does, each entries()
// query, the longest main-thread task meanwhile, and the browser's memory
// that the story adds, per entry.
//   node bench/web_story.mjs RUNS FILE   (bench/run-web sets the page's path)
import {launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, treePssMiB, watchMainThread} from './web_measure.mjs';

const [runsArg, file] = process.argv.slice(2);
const runs = Number(runsArg || 3);

const queries = [
  ['every entry', {}],
  ['errors and criticals', {severities: ['critical', 'error']}],
  ['a topic', {topics: ['dhcp']}],
  ['text', {text: 'ETHER3'}],
  ['a range', {from: '2026-03-01T00:00:00', to: '2026-03-31T23:59:59'}],
  ['all at once', {severities: ['error'], topics: ['dhcp'], text: 'ether', from: '2026-01-01T00:00:00'}],
];

for (const kind of ['chromium', 'firefox']) {
  const told = [];
  const found = [];
  const longest = [];
  const added = [];
  const asked = queries.map(() => []);
  let entries = 0;
  for (let i = 0; i < runs; i++) {
    const browser = await launchPuppeteer(kind);
    try {
      const viewer = await PuppeteerViewer.open(browser, kind);
      // The story is read once the file is done; it is measured from then.
      await viewer.page.evaluate(() => {
        window.rifcatViewer.poolSize = 8;
      });
      await viewer.openFile(file);
      const before = treePssMiB(browser.process().pid);
      await viewer.page.evaluate(watchMainThread);
      const r = await viewer.page.evaluate(async () => {
        const t0 = performance.now();
        const story = await window.rifcatViewer.story();
        return {ms: performance.now() - t0, entries: story.entries};
      });
      // The first call also waits for the file: the story from "done" is
      // measured by opening it again with the watch on.
      await viewer.page.evaluate(() => {
        window.__done = 0;
        const poll = setInterval(() => {
          if (window.rifcatViewer.state === 'done' && !window.__done) {
            window.__done = performance.now();
            clearInterval(poll);
          }
        }, 1);
      });
      await viewer.openFile(file);
      const fromDone = await viewer.page.evaluate(async () => {
        await window.rifcatViewer.story();
        const told = performance.now();
        await window.rifcatViewer.findings();
        return {story: told - window.__done, findings: performance.now() - told};
      });
      told.push(fromDone.story);
      found.push(fromDone.findings);
      entries = r.entries;
      const watch = await viewer.page.evaluate(() => window.__longest);
      longest.push(watch.observer ? watch.task : watch.gap);
      added.push(treePssMiB(browser.process().pid) - before);
      for (const [k, [, q]] of queries.entries()) {
        asked[k].push(await viewer.page.evaluate(async (q) => {
          const t0 = performance.now();
          await window.rifcatViewer.entries(q);
          return performance.now() - t0;
        }, q));
      }
      const problems = await viewer.allProblems();
      if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
    } finally {
      await browser.close();
    }
  }
  console.log(`${kind.padEnd(9)} story of ${entries.toLocaleString('en')} entries: ready ` +
      `${median(told).toFixed(0)} ms after "done" (median; longest main-thread ${kind === 'chromium' ? 'task' : 'gap'} ` +
      `${Math.max(...longest).toFixed(0)} ms); its findings ${median(found).toFixed(0)} ms after the story; ` +
      `browser PSS +${median(added).toFixed(0)} MiB with two files' stories read`);
  console.log('          entries(): ' + queries.map(([name], k) => `${name} ${median(asked[k]).toFixed(0)} ms`).join(', '));
}
