// "Save a copy to share…" on a large file in Chromium and Firefox: the time
// from the dialog's button until the copy is ready to save, with the
// secrets alone and with every choice, the longest main-thread task (or
// heartbeat gap) meanwhile and while it is saved, and the copy's size.
//   node bench/web_redact.mjs RUNS FILE   (bench/run-web sets the page's path)
import {statSync} from 'node:fs';

import {launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, watchMainThread} from './web_measure.mjs';

const [runsArg, file] = process.argv.slice(2);
const runs = Number(runsArg || 3);

// In the page: the milliseconds from `start()` until the dialog says its
// copy is ready (or that none can be made, which fails the run).
const untilReady = (start) => `(async () => {
  const said = document.getElementById('redact-summary');
  const t0 = performance.now();
  ${start}
  await new Promise((resolve) => {
    const look = () => (/^Ready to save|^No copy/.test(said.textContent) ? resolve() : setTimeout(look, 2));
    look();
  });
  if (!said.textContent.startsWith('Ready')) throw new Error(said.textContent);
  return {ms: performance.now() - t0, said: said.textContent};
})()`;

for (const kind of ['chromium', 'firefox']) {
  const secrets = [];
  const every = [];
  const longest = [];
  const saving = [];
  let said = '';
  for (let i = 0; i < runs; i++) {
    const browser = await launchPuppeteer(kind);
    try {
      const viewer = await PuppeteerViewer.open(browser, kind);
      await viewer.openFile(file);
      await viewer.page.evaluate(watchMainThread);
      secrets.push((await viewer.page.evaluate(untilReady(
          'document.getElementById("save-redacted").click();'))).ms);
      const all = await viewer.page.evaluate(untilReady(`
        for (const c of ['users', 'addresses', 'macs', 'serials', 'identity']) {
          document.getElementById('redact-' + c).checked = true;
        }
        document.getElementById('redact-identity').dispatchEvent(new Event('change'));`));
      every.push(all.ms);
      said = all.said;
      const watch = await viewer.page.evaluate(() => window.__longest);
      longest.push(watch.observer ? watch.task : watch.gap);
      // The save: the copy handed to a download, which is not let through.
      await viewer.page.evaluate(() => {
        HTMLAnchorElement.prototype.click = () => {};
        window.__longest.task = 0;
        window.__longest.gap = 0;
        document.getElementById('redact-save').click();
      });
      await new Promise((r) => setTimeout(r, 300));
      const saved = await viewer.page.evaluate(() => window.__longest);
      saving.push(saved.observer ? saved.task : saved.gap);
      const problems = await viewer.allProblems();
      if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
    } finally {
      await browser.close();
    }
  }
  const what = kind === 'chromium' ? 'task' : 'heartbeat gap';
  console.log(`${kind.padEnd(9)} copy to share of ${(statSync(file).size / 1e6).toFixed(1)} MB: ready in ` +
      `${(median(secrets) / 1000).toFixed(2)} s with the secrets alone, ${(median(every) / 1000).toFixed(2)} s ` +
      `with every choice (median; longest ${what} ${Math.max(...longest).toFixed(0)} ms, saving it ` +
      `${Math.max(...saving).toFixed(0)} ms)`);
  console.log(`          ${said}`);
}
