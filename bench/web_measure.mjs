// What the viewer's benchmarks share: the median, and the watch on the
// page's main thread.

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// In the page: records the longest main-thread task (from the long-task
// PerformanceObserver where the browser has one) and the longest gap in a
// 10 ms heartbeat (in every browser) in window.__longest.
export function watchMainThread() {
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
