// What the viewer's benchmarks share: the median, the watch on the page's
// main thread, and the browser's memory.
import {execFileSync} from 'node:child_process';
import {readFileSync} from 'node:fs';

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page: records the longest main-thread task (from the long-task
// PerformanceObserver where the browser has one; with `buffered`, those
// before it too) and the longest gap in a 10 ms heartbeat (in every
// browser) in window.__longest.
export function watchMainThread(buffered = true) {
  window.__longest = {task: 0, gap: 0};
  window.__longest.observer =
      (PerformanceObserver.supportedEntryTypes || []).includes('longtask');
  if (window.__longest.observer) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        window.__longest.task = Math.max(window.__longest.task, e.duration);
      }
    }).observe({type: 'longtask', buffered});
  }
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__longest.gap = Math.max(window.__longest.gap, now - last - 10);
    last = now;
  }, 10);
}

// The proportional set size of a process and all its descendants, in MiB:
// what the browser's processes take of the machine's memory, shared pages
// counted once.
export function treePssMiB(pid) {
  const out = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString();
  const rows = out.trim().split('\n').map((l) => l.trim().split(/\s+/).map(Number));
  const children = new Map();
  for (const [p, pp] of rows) children.set(pp, [...(children.get(pp) || []), p]);
  let total = 0;
  const stack = [pid];
  while (stack.length) {
    const p = stack.pop();
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      total += Number(rollup.match(/^Pss:\s+(\d+)/m)[1]);
    } catch {
      // The process has ended.
    }
    stack.push(...(children.get(p) || []));
  }
  return total / 1024;
}

// In the page: times the next file opened, from the file input's change
// event until the page says "done" (looked at every 2 ms): window.__opened
// resolves to the milliseconds.
export function timeNextOpen() {
  const input = document.querySelector('input[type=file]');
  let start = null;
  input.addEventListener('change', () => {
    start = performance.now();
  }, {capture: true, once: true});
  window.__opened = new Promise((resolve) => {
    const look = () => {
      if (start !== null && ['done', 'failed'].includes(window.rifcatViewer.state)) {
        resolve(performance.now() - start);
      } else {
        setTimeout(look, 2);
      }
    };
    look();
  });
}
