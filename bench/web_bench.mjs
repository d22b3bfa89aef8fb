// The viewer's benchmark: opens FILE through the page's file input in
// headless Chromium and Firefox, RUNS times each, and reports
// - the time until decoding is done (in the page, from the file input's
//   change event until it says "done"), with one decoding engine and with
//   the page's own pool, against the native binary's time on the same file, and
//   the memory (PSS) of the browser's processes before and after, and
//   once the story and the findings are read;
// - the time until the largest section, once selected, is painted, and
//   then its end; the same for the next two largest, and the time until
//   the Table of the largest with records shows its first rows;
// - the time of rifcatViewer.search for a common word and for one with no
//   hits, against
//   `grep -c -i -F WORD` on the native binary's output;
// - with CHANGED, a copy of FILE in which a few lines changed: the time
//   from choosing it in Compare with… until every row has its status, then
//   until the diff of the section that changed is painted, and the memory
//   the comparison added;
// and the longest main-thread task during each (from the long-task
// PerformanceObserver where the browser has one, and from a 10 ms heartbeat
// in every browser).
//   node bench/web_bench.mjs FILE RUNS [CHANGED]   (bench/run-web sets the paths)
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';

import {binary, launchPuppeteer, PuppeteerViewer} from '../tests/browser/harness.mjs';
import {median, timeNextOpen, treePssMiB, watchMainThread} from './web_measure.mjs';

const [file, runsArg, changedFile] = process.argv.slice(2);
const runs = Number(runsArg || 3);

function nativeSeconds() {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(binary, [file], {stdio: ['ignore', 'ignore', 'inherit']});
  if (r.status !== 0) throw new Error('native run failed');
  return Number(process.hrtime.bigint() - t0) / 1e9;
}


const size = readFileSync(file).length;
const native = [];
for (let i = 0; i < runs; i++) native.push(nativeSeconds());
console.log(`file: ${file}, ${(size / 1e6).toFixed(1)} MB; native binary median ` +
    `${median(native).toFixed(3)} s over ${runs} runs`);

const words = ['info', 'zqxjv'];
const scratch = mkdtempSync(`${tmpdir()}/rifcat-bench-`);
const output = `${scratch}/out.txt`;
const printed = spawnSync(binary, [file], {maxBuffer: 2 ** 32}).stdout;
writeFileSync(output, printed);
// The content's size: what the page holds.
const content = printed.length;
const grepSeconds = {};
for (const word of words) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    // Its output to a pipe: GNU grep stops at the first hit when it writes to
    // /dev/null.
    spawnSync('grep', ['-c', '-i', '-F', word, output], {stdio: ['ignore', 'pipe', 'ignore']});
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  grepSeconds[word] = median(times);
}
rmSync(scratch, {recursive: true, force: true});

// In the page: clicks the largest section and waits until its rows are
// painted; then searches for each word. Returns times in ms and the longest
// task and heartbeat gap during each.
async function interact(page, words) {
  return page.evaluate(async (words) => {
    const phase = async (work) => {
      window.__longest.task = 0;
      window.__longest.gap = 0;
      const t0 = performance.now();
      await work();
      return {ms: performance.now() - t0, task: window.__longest.task, gap: window.__longest.gap};
    };
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
    const until = async (test) => {
      while (!test()) await new Promise((r) => setTimeout(r, 2));
    };
    const options = [...document.querySelectorAll('.option')];
    const sizes = window.rifcatViewer.sections().map((s) => s.size || 0);
    const largest = sizes.indexOf(Math.max(...sizes));
    const result = {section: window.rifcatViewer.sections()[largest].name};
    result.paint = await phase(async () => {
      options[largest].click();
      await until(() => document.querySelector('#view-rows .row'));
      await frame();
    });
    // Then to its end, as the End key goes: until rows of another line
    // than the first are drawn.
    const view = document.getElementById('view');
    const firstLine = () => document.querySelector('#view-rows .row .ln')?.textContent;
    const before = firstLine();
    result.end = await phase(async () => {
      view.scrollTop = view.scrollHeight;
      view.dispatchEvent(new Event('scroll'));
      await until(() => firstLine() !== before);
      await frame();
    });
    result.lastLine = firstLine();
    for (const word of words) {
      result[word] = await phase(() => window.rifcatViewer.search(word));
      result[word].status = document.getElementById('search-status').textContent;
    }
    // The next two largest, each chosen from the one shown; then the
    // Table's first rows of the largest that has records.
    const pick = (k) => {
      const option = document.getElementById('option-' + k);
      option.scrollIntoView();
      option.click();
    };
    const firstRows = () => [...document.querySelectorAll('#view-rows .row')].slice(0, 3)
        .map((r) => r.textContent).join('|');
    const bySize = sizes.map((n, k) => [n, k]).sort((x, y) => y[0] - x[0]).map(([, k]) => k);
    result.others = [];
    let current = largest;
    for (const k of bySize.slice(1, 3)) {
      const shown = firstRows();
      const painted = await phase(async () => {
        pick(k);
        await until(() => firstRows() !== shown);
        await frame();
      });
      current = k;
      result.others.push({section: window.rifcatViewer.sections()[k].name, ...painted});
    }
    const label = document.getElementById('table-toggle-label');
    for (const k of bySize) {
      // The section shown is not chosen again: its rows would not change.
      if (k !== current) {
        const shown = firstRows();
        pick(k);
        await until(() => firstRows() !== shown);
        current = k;
      }
      const t0 = performance.now();
      while (label.hidden && performance.now() - t0 < 1000) await new Promise((r) => setTimeout(r, 5));
      if (label.hidden) continue;
      const rows = await phase(async () => {
        document.getElementById('table-toggle').click();
        await until(() => document.querySelector('#table-rows .table-row'));
        await frame();
      });
      result.table = {section: window.rifcatViewer.sections()[k].name, ...rows};
      document.getElementById('table-toggle').click();
      break;
    }
    return result;
  }, words);
}

for (const kind of ['chromium', 'firefox']) {
  // Time to done with one decoding engine, then with the page's own pool.
  for (const pool of [1, 0]) {
    const times = [];
    const tasks = [];
    const gaps = [];
    const before = [];
    const after = [];
    const settled = [];
    let observer = false;
    let poolSize = 0;
    const interactions = [];
    for (let i = 0; i < runs; i++) {
      const browser = await launchPuppeteer(kind);
      try {
        const viewer = await PuppeteerViewer.open(browser, kind);
        if (pool > 0) await viewer.page.evaluate((n) => (window.rifcatViewer.poolSize = n), pool);
        poolSize = await viewer.page.evaluate(() => window.rifcatViewer.poolSize);
        // The file is chosen once the page is idle, its engines made, as a
        // person chooses one; the main thread is watched from then on.
        // (A page from before workersReady is given a moment.)
        await viewer.page.evaluate(() => window.rifcatViewer.workersReady?.() ??
            new Promise((resolve) => setTimeout(resolve, 1500)));
        await viewer.page.evaluate(watchMainThread, false);
        before.push(treePssMiB(browser.process().pid));
        await viewer.page.evaluate(timeNextOpen);
        await viewer.openFile(file);
        times.push(await viewer.page.evaluate(() => window.__opened) / 1000);
        if (await viewer.state() !== 'done') throw new Error(`${kind}: state ${await viewer.state()}`);
        const longest = await viewer.page.evaluate(() => window.__longest);
        observer = longest.observer;
        tasks.push(longest.task);
        gaps.push(longest.gap);
        await new Promise((r) => setTimeout(r, 500));
        after.push(treePssMiB(browser.process().pid));
        // Then once the story and the findings are read, as the Overview
        // reads them when a file is done, and the spares made again.
        await viewer.page.evaluate(async () => {
          await window.rifcatViewer.story();
          await window.rifcatViewer.findings();
          await window.rifcatViewer.workersReady();
        });
        await new Promise((r) => setTimeout(r, 500));
        settled.push(treePssMiB(browser.process().pid));
        if (pool === 0) interactions.push(await interact(viewer.page, words));
        const problems = await viewer.allProblems();
        if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
      } finally {
        await browser.close();
      }
    }
    const t = median(times);
    const added = median(after) - median(before);
    const settledAdded = median(settled) - median(before);
    // The bound on what a file may add: 1.5 times its content and 128 MiB.
    const bound = 1.5 * content / 2 ** 20 + 128;
    console.log(`${kind.padEnd(9)} pool of ${poolSize}: done in ${t.toFixed(3)} s (median), ` +
        `${(t / median(native)).toFixed(2)} x native; ` +
        `longest task ${observer ? Math.max(...tasks).toFixed(0) + ' ms' : 'n/a (no long-task observer)'}, ` +
        `longest heartbeat gap ${Math.max(...gaps).toFixed(0)} ms; browser PSS ` +
        `${median(before).toFixed(0)} MiB before, ${median(after).toFixed(0)} MiB after ` +
        `(+${added.toFixed(0)} MiB, ${(added * 2 ** 20 / content).toFixed(2)} x the content); ` +
        `+${settledAdded.toFixed(0)} MiB once the story and findings are read ` +
        `(${settledAdded > bound ? 'OVER the bound' : 'within the bound'}, ${bound.toFixed(0)} MiB)`);
    if (pool !== 0) continue;
    const longest = (key) => {
      const values = interactions.map((r) => (observer ? r[key].task : r[key].gap));
      return Math.max(...values).toFixed(0) + ' ms';
    };
    const ms = (key) => median(interactions.map((r) => r[key].ms));
    console.log(`${''.padEnd(9)} "${interactions[0].section}" painted in ${ms('paint').toFixed(0)} ms ` +
        `(longest ${observer ? 'task' : 'heartbeat gap'} ${longest('paint')}); its end (line ` +
        `${interactions[0].lastLine}) in ${ms('end').toFixed(0)} ms (longest ${longest('end')})`);
    for (const [k, other] of interactions[0].others.entries()) {
      const times = interactions.map((r) => r.others[k]);
      console.log(`${''.padEnd(9)} "${other.section}" painted in ${median(times.map((t) => t.ms)).toFixed(0)} ms ` +
          `(longest ${observer ? 'task' : 'heartbeat gap'} ` +
          `${Math.max(...times.map((t) => (observer ? t.task : t.gap))).toFixed(0)} ms)`);
    }
    if (interactions[0].table) {
      console.log(`${''.padEnd(9)} the Table of "${interactions[0].table.section}": first rows in ` +
          `${ms('table').toFixed(0)} ms (longest ${longest('table')})`);
    }
    for (const word of words) {
      console.log(`${''.padEnd(9)} search "${word}": ${ms(word).toFixed(0)} ms, ` +
          `${(ms(word) / 1000 / grepSeconds[word]).toFixed(2)} x grep -c -i -F ` +
          `(${(grepSeconds[word] * 1000).toFixed(0)} ms) (longest ${observer ? 'task' : 'heartbeat gap'} ` +
          `${longest(word)}); ${interactions[0][word].status}`);
    }
  }
}

// Comparing FILE with CHANGED: the time until every row has its status, and
// then until the diff of the first section that changed is painted.
async function compareOnce(kind) {
  const browser = await launchPuppeteer(kind);
  try {
    const viewer = await PuppeteerViewer.open(browser, kind);
    await viewer.openFile(file);
    await new Promise((r) => setTimeout(r, 500));
    const before = treePssMiB(browser.process().pid);
    await viewer.page.evaluate(watchMainThread);
    const input = await viewer.page.$('#compare-file');
    const t0 = Date.now();
    await input.uploadFile(changedFile);
    await viewer.page.waitForFunction(() => window.rifcatViewer.comparing === 'done',
        {timeout: 600000, polling: 10});
    const compared = (Date.now() - t0) / 1000;
    const result = await viewer.page.evaluate(async () => {
      const longest = {...window.__longest};
      window.__longest.task = 0;
      window.__longest.gap = 0;
      const rows = await window.rifcatViewer.comparison();
      const k = rows.findIndex((r) => r.status === 'changed');
      const t0 = performance.now();
      document.querySelector('.option').click();
      while (!document.querySelector('#diff-rows .row.removed, #diff-rows .row.added')) {
        await new Promise((r) => setTimeout(r, 2));
      }
      await new Promise((r) => requestAnimationFrame(() => r()));
      return {longest, diff: {ms: performance.now() - t0, ...window.__longest},
        changed: rows.filter((r) => r.status === 'changed').length, row: rows[k]};
    });
    await new Promise((r) => setTimeout(r, 500));
    const added = treePssMiB(browser.process().pid) - before;
    const problems = await viewer.allProblems();
    if (problems.length) throw new Error(`${kind}: ${problems.join('; ')}`);
    return {compared, added, ...result};
  } finally {
    await browser.close();
  }
}

if (changedFile) {
  for (const kind of ['chromium', 'firefox']) {
    const all = [];
    for (let i = 0; i < runs; i++) all.push(await compareOnce(kind));
    const observer = all[0].longest.observer;
    const longest = (pick) => Math.max(...all.map((r) => (observer ? pick(r).task : pick(r).gap))).toFixed(0);
    const what = observer ? 'task' : 'heartbeat gap';
    console.log(`${kind.padEnd(9)} compare with ${changedFile.split('/').pop()}: every row in ` +
        `${median(all.map((r) => r.compared)).toFixed(3)} s (median; longest ${what} ${longest((r) => r.longest)} ms); ` +
        `${all[0].changed} changed, +${all[0].row.added} -${all[0].row.removed} lines; its diff painted in ` +
        `${median(all.map((r) => r.diff.ms)).toFixed(0)} ms (longest ${what} ${longest((r) => r.diff)} ms); ` +
        `browser PSS +${median(all.map((r) => r.added)).toFixed(0)} MiB over file A alone`);
  }
}
