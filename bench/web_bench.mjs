// The viewer's benchmark: opens FILE through the page's file input in
// headless Chromium and Firefox, RUNS times each, and reports the time until
// decoding is done against the native binary's time on the same file, the
// longest main-thread task (from the long-task PerformanceObserver where the
// browser has one, and from a 10 ms heartbeat in every browser), and the
// memory of the browser's processes.
//   node bench/web_bench.mjs FILE RUNS   (bench/run-web sets the paths)
import {execFileSync, spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';

import {binary, launchPuppeteer, PuppeteerViewer} from '../tests/web/harness.mjs';

const [file, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 3);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function nativeSeconds() {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(binary, [file], {stdio: ['ignore', 'ignore', 'inherit']});
  if (r.status !== 0) throw new Error('native run failed');
  return Number(process.hrtime.bigint() - t0) / 1e9;
}

// Resident memory of a process and all its descendants, in MiB.
function treeRssMiB(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=']).toString();
  const rows = out.trim().split('\n').map((l) => l.trim().split(/\s+/).map(Number));
  const children = new Map();
  for (const [p, pp] of rows) children.set(pp, [...(children.get(pp) || []), p]);
  const rss = new Map(rows.map(([p, , r]) => [p, r]));
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    total += rss.get(p) || 0;
    stack.push(...(children.get(p) || []));
  }
  return total / 1024;
}

function watchMainThread() {
  window.__longest = {task: 0, gap: 0};
  window.__longest.observer =
      (PerformanceObserver.supportedEntryTypes || []).includes('longtask');
  if (window.__longest.observer) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        window.__longest.task = Math.max(window.__longest.task, e.duration);
      }
    }).observe({type: 'longtask', buffered: true});
  }
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__longest.gap = Math.max(window.__longest.gap, now - last - 10);
    last = now;
  }, 10);
}

const size = readFileSync(file).length;
const native = [];
for (let i = 0; i < runs; i++) native.push(nativeSeconds());
console.log(`file: ${file}, ${(size / 1e6).toFixed(1)} MB; native binary median ` +
    `${median(native).toFixed(3)} s over ${runs} runs`);

for (const kind of ['chromium', 'firefox']) {
  const times = [];
  const tasks = [];
  const gaps = [];
  const memory = [];
  let observer = false;
  for (let i = 0; i < runs; i++) {
    const browser = await launchPuppeteer(kind);
    try {
      const viewer = await PuppeteerViewer.open(browser, kind);
      await viewer.page.evaluate(watchMainThread);
      const t0 = Date.now();
      await viewer.openFile(file);
      times.push((Date.now() - t0) / 1000);
      if (await viewer.state() !== 'done') throw new Error(`${kind}: state ${await viewer.state()}`);
      const longest = await viewer.page.evaluate(() => window.__longest);
      observer = longest.observer;
      tasks.push(longest.task);
      gaps.push(longest.gap);
      memory.push(treeRssMiB(browser.process().pid));
      const problems = await viewer.allProblems();
      if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
    } finally {
      await browser.close();
    }
  }
  const t = median(times);
  console.log(`${kind.padEnd(9)} done in ${t.toFixed(3)} s (median), ` +
      `${(t / median(native)).toFixed(2)} x native; ` +
      `longest task ${observer ? Math.max(...tasks).toFixed(0) + ' ms' : 'n/a (no long-task observer)'}, ` +
      `longest heartbeat gap ${Math.max(...gaps).toFixed(0)} ms; ` +
      `browser memory ${median(memory).toFixed(0)} MiB (median)`);
}
