// @ts-check
// The page's composition root: makes the model, the UI state, the content,
// the search and the views, wires them to the page's controls, and exposes
// the test API as window.rifcatViewer. The page knows nothing of the file
// format: the engine frames and decodes, and even the texts of the report
// (the header lines, the error lines) come from it, so the page only moves
// bytes.
import {Actions, download} from './actions.js';
import {BarView} from './bar_view.js';
import {wireDrop, wireHelp, wireKeys, wireTheme} from './chrome.js';
import {CompareMode} from './compare_mode.js';
import {ContentView} from './content_view.js';
import {button, element, input} from './dom.js';
import {poolSize, runPooled} from './decode_pool.js';
import {runEngine} from './engine_client.js';
import {humanSize, safeName} from './format.js';
import {EngineContent} from './engine_content.js';
import {readLink, writeLink} from './link.js';
import {ListView} from './list_view.js';
import {HOLD_PER_SECTION, Model} from './model.js';
import {Scheduler} from './scheduler.js';
import {Message} from '../shared/protocol.js';
import {Search} from './search.js';
import {appendName} from './section_name.js';
import {Store} from './store.js';

// The worker's source (the engine's module factory, then the worker's
// bundle) and the engine's wasm, in base64; put in when the page is
// assembled. The wasm is compiled once, here, and every worker is handed the
// compiled module.
const WORKER_SOURCE = '@WORKER_SOURCE@';
const ENGINE_WASM = '@ENGINE_WASM@';
const KERNEL_WASM = '@KERNEL_WASM@';
const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], {type: 'text/javascript'}));
/** @param {string} base64 */
const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const engineModule = WebAssembly.compile(bytesOf(ENGINE_WASM));
// The search kernel needs wasm SIMD; where the browser has none, the
// engines search without it.
const kernelModule = WebAssembly.compile(bytesOf(KERNEL_WASM)).catch(() => null);
// The workers, all made here: each is sent the engine as soon as it is
// compiled, and handles what it is sent after that.
const createWorker = () => {
  const worker = new Worker(workerUrl);
  Promise.all([engineModule, kernelModule]).then(
      ([module, kernel]) => worker.postMessage({type: Message.INIT, module, kernel}),
      (error) => worker.dispatchEvent(new ErrorEvent('error', {message: String(error)})));
  return worker;
};
let pool = poolSize(navigator.hardwareConcurrency);

const model = new Model();
const store = new Store();
const scheduler = new Scheduler((run) => requestAnimationFrame(run));
const content = new EngineContent();
const search = new Search(content);
const list = new ListView(model, store, search);
const view = new ContentView(model, store, search, content);
const bar = new BarView(model, search);
/** @type {import('./actions.js').Decode} */
const decodeInline = (blob, options) => runEngine(blob, {...options, createWorker});
const actions = new Actions(model, content, decodeInline);
/** @typedef {import('./compare_mode.js').Side} Side */
/** @type {Side} the file open */
const sideA = {model, content, search, actions};
/** @type {Side} the file it is compared with */
const sideB = (() => {
  const modelB = new Model();
  const contentB = new EngineContent();
  return {model: modelB, content: contentB, search: new Search(contentB),
    actions: new Actions(modelB, contentB, decodeInline)};
})();

const searchBox = input('search');
const matchCase = input('search-case');
const filterBox = input('filter');
const title = element('content-title');

/** @type {{controller: AbortController, done: Promise<void>} | null} the decoding that runs */
let run = null;
/** @type {import('./decode_pool.js').PooledRun | null} the run whose engines hold the content */
let engines = null;

function drawAll() {
  bar.draw();
  if (compare.active) {
    compare.draw();
  } else {
    list.draw();
    view.drawNote();
  }
}
const drawList = () => (compare.active ? compare.list.draw() : list.draw());
const scheduleDraw = () => scheduler.schedule('all', drawAll);
const scheduleSearchDraw = () => scheduler.schedule('search', () => {
  bar.drawSearch();
  drawList();
});

/**
 * Decodes `blob` into a side's model, its content kept by a pool of
 * engines of its own; `done` gives the run's end, for settle().
 * @param {Side} side
 * @param {Blob} blob
 * @param {string} name
 */
function decodeInto(side, blob, name) {
  const controller = new AbortController();
  side.model.reset(name, blob);
  const pooled = runPooled(blob, {
    name,
    poolSize: pool,
    keepAtMost: HOLD_PER_SECTION,
    signal: controller.signal,
    createWorker,
    onEvents: () => {},
    onSection: (events, source) => {
      for (const s of side.model.apply(events, source)) side.content.drop(s);
      scheduleDraw();
    },
    onFed: (bytes) => {
      side.model.read += bytes;
      scheduleDraw();
    },
  });
  side.content.use(pooled);
  return {controller, pooled, done: pooled.done};
}

/**
 * @param {Side} side
 * @param {import('./engine_client.js').RunResult} result
 */
function settle(side, {state, failure}) {
  side.model.state = side.model.stop ? 'failed' : state;
  if (failure) side.model.failure = failure;
}

const compare = new CompareMode({
  a: sideA,
  b: sideB,
  view,
  load: (side, blob, name) => {
    const loading = decodeInto(side, blob, name);
    let closed = false;
    return {
      done: loading.done.then((result) => {
        if (!closed) settle(side, result);
        scheduleDraw();
      }),
      close: () => {
        closed = true;
        loading.controller.abort();
        loading.pooled.close();
      },
    };
  },
  changed: scheduleDraw,
});
/** @type {{selected: number, filter: string, scroll: number, query: string} | null}
 *  file A's view as it was before the comparison */
let beforeComparing = null;

/**
 * Decodes `data` (a Uint8Array, Blob or File); settles when it is done.
 * @param {Uint8Array | Blob} data
 */
function open(data) {
  run?.controller.abort();
  engines?.close();
  endComparison();
  const {blob, name} = fileOf(data);
  search.clear();
  actions.say('');
  view.clear();
  list.reset();
  filterBox.value = '';
  store.update({selected: -1, filter: ''});
  title.replaceChildren();
  const {controller, pooled, done} = decodeInto(sideA, blob, name);
  /** @type {{controller: AbortController, done: Promise<void>}} */
  const current = {controller, done: Promise.resolve()};
  run = current;
  engines = pooled;
  current.done = done.then((result) => {
    if (run !== current) return;
    run = null;
    settle(sideA, result);
    // Drawn now, and not again in the next frame for what came before.
    scheduleDraw();
    scheduler.flush();
    applyPendingLink();
    if (searchBox.value !== '') startSearch();
  });
  drawAll();
  return current.done;
}

/**
 * A file given to open() or compareWith(): a Uint8Array, Blob or File.
 * @param {Uint8Array | Blob} data
 */
function fileOf(data) {
  const blob = data instanceof Blob ? data : new Blob([data]);
  const given = /** @type {{name?: unknown}} */ (data).name;
  return {blob, name: typeof given === 'string' ? given : 'supout.rif'};
}

// Exactly what `rifcat FILE` prints.
async function report() {
  if (run) await run.done;
  return model.report((s) => content.read(s));
}

/**
 * Shows section `i` of file A. Selecting the section that is shown already
 * does no work again.
 * @param {number} i
 * @param {{remember?: boolean}} [options] whether to make a history entry
 */
function select(i, options = {}) {
  const remember = options.remember ?? true;
  if (i < 0 || i >= model.sections.length) return;
  const again = store.state.selected === i;
  store.update({selected: i});
  if (remember) rememberLink();
  const s = model.sections[i];
  if (!again) {
    title.replaceChildren();
    appendName(title, s);
    if (s.error === null) title.append(' — ' + humanSize(s.size || 0));
    button('copy').disabled = s.error !== null || s.notHeld;
    button('save').disabled = s.error !== null;
  }
  list.reveal();
  list.draw();
  view.drawNote();
  return view.show(s);
}

/**
 * Shows row `k` of the comparison.
 * @param {number} k
 * @param {{remember?: boolean}} [options]
 */
function selectRow(k, options = {}) {
  const shown = compare.select(k);
  if (options.remember ?? true) rememberLink();
  return shown;
}

// The section shown, with the side that holds it.
function selected() {
  if (compare.active) {
    const side = compare.side === 'diff' ? null : compare.side;
    const s = side ? compare.selectedSection(side) : null;
    return s ? {s, side: compare.contentSide()} : null;
  }
  const i = store.state.selected;
  return i >= 0 && i < model.sections.length ? {s: model.sections[i], side: sideA} : null;
}

// The address's fragment for what is shown now.
function linkNow() {
  const query = searchBox.value;
  if (compare.active) return {position: 0, query, row: compare.list.selected + 1, side: compare.side};
  return {position: store.state.selected + 1, query, row: 0, side: /** @type {const} */ ('diff')};
}
function rememberLink() {
  writeLink(linkNow(), true);
}

// Searches every held section of the side shown for the search box's text.
async function startSearch() {
  const query = searchBox.value;
  const side = compare.active ? compare.contentSide() : sideA;
  const other = side === sideA ? sideB : sideA;
  other.search.clear();
  bar.search = side.search;
  if (model.state !== 'empty') writeLink(linkNow(), false);
  const busy = side.model.state === 'loading';
  if (query === '' || busy) {
    side.search.clear();
    side.search.query = query;
    bar.drawSearch();
    drawList();
    view.draw();
    return;
  }
  // The search forgets the last query's hits before it first yields, so
  // that they are not drawn as this one's.
  const running = side.search.run(side.model.sections, query, matchCase.checked, scheduleSearchDraw);
  bar.drawSearch();
  view.draw();
  if (!(await running)) return;
  bar.drawSearch();
  drawList();
  // The first hit is shown once its section is laid out; the search itself
  // is done.
  const from = compare.active ? (compare.selectedSection(side === sideB ? 'b' : 'a')?.position || 0) - 1 :
    store.state.selected;
  if (side.search.kept > 0) gotoHit(side.search.firstFrom(from));
  else view.draw();
}

/** @param {number} k */
async function gotoHit(k) {
  const side = compare.active ? compare.contentSide() : sideA;
  const hits = side.search;
  if (hits.kept === 0) return;
  hits.current = (k + hits.kept) % hits.kept;
  const i = hits.hitSections[hits.current];
  const offset = hits.hitOffsets[hits.current];
  bar.drawSearch();
  if (compare.active) {
    const name = side === sideB ? 'b' : 'a';
    if (compare.side !== name) await compare.setSide(name);
    const row = compare.rowOf(name, i + 1);
    if (row !== compare.list.selected) await selectRow(row);
  } else if (store.state.selected !== i) {
    select(i);
  }
  await view.reveal(offset);
}

/**
 * Compares file A with `data`; settles once the comparison is complete.
 * @param {Uint8Array | Blob} data
 */
async function compareWith(data) {
  if (run) await run.done;
  if (model.state === 'empty') return;
  if (!compare.active) {
    beforeComparing = {selected: store.state.selected, filter: filterBox.value,
      scroll: element('list').scrollTop, query: searchBox.value};
  }
  search.clear();
  searchBox.value = '';
  bar.drawSearch();
  filterBox.value = '';
  compare.list.query = '';
  compare.list.onlyDiffers = input('only-differs').checked;
  const {blob, name} = fileOf(data);
  await compare.start(blob, name);
  scheduler.flush();
  applyPendingLink();
}

// Ends the comparison, if there is one, and lets B go; what shows file A
// then is the caller's.
function endComparison() {
  compare.end();
  sideB.search.clear();
  view.use(model, content, search);
  bar.search = search;
  view.clear();
  const before = beforeComparing;
  beforeComparing = null;
  return before;
}

// Ends the comparison; file A is shown as it was before.
function leaveComparison() {
  const before = endComparison();
  store.update({selected: -1, filter: before ? before.filter : ''});
  filterBox.value = before ? before.filter : '';
  searchBox.value = before ? before.query : '';
  list.reset();
  title.replaceChildren();
  drawAll();
  if (before) {
    element('list').scrollTop = before.scroll;
    if (before.selected >= 0) select(before.selected, {remember: false});
    list.draw();
    if (before.query !== '') startSearch();
  }
}

function closeComparison() {
  if (!compare.active) return;
  leaveComparison();
  writeLink(linkNow(), true);
}

// The unified diff of the comparison, as Save diff writes it.
async function unifiedDiff() {
  if (!compare.session) throw new Error('No comparison is open.');
  return new Blob(await compare.session.unified(model.fileName, sideB.model.fileName), {type: 'text/plain'});
}

// --- Wiring ----------------------------------------------------------------

// Each input is emptied once read, so that choosing the same file again
// opens it again.
input('file').addEventListener('change', () => {
  const file = input('file').files?.[0];
  input('file').value = '';
  if (file) open(file);
});
input('compare-file').addEventListener('change', () => {
  const file = input('compare-file').files?.[0];
  input('compare-file').value = '';
  if (file) compareWith(file);
});
button('close-compare').addEventListener('click', closeComparison);
input('only-differs').addEventListener('change', () => {
  compare.list.onlyDiffers = input('only-differs').checked;
  element('list').scrollTop = 0;
  compare.list.draw();
});
for (const side of /** @type {const} */ (['diff', 'a', 'b'])) {
  input('side-' + side).addEventListener('change', () => {
    if (!input('side-' + side).checked) return;
    compare.setSide(side);
    rememberLink();
    if (searchBox.value !== '') startSearch();
  });
}
button('change-next').addEventListener('click', () => compare.goToChange(1));
button('change-prev').addEventListener('click', () => compare.goToChange(-1));
button('save-diff').addEventListener('click', async () => {
  try {
    download(await unifiedDiff(), safeName(model.fileName + '-vs-' + sideB.model.fileName, 0) + '.diff');
  } catch (error) {
    actions.say('Could not save the diff: ' + /** @type {Error} */ (error).message, true);
  }
});
button('cancel').addEventListener('click', () => run?.controller.abort());
filterBox.addEventListener('input', () => {
  element('list').scrollTop = 0;
  if (compare.active) {
    compare.list.query = filterBox.value;
    compare.list.draw();
    return;
  }
  store.update({filter: filterBox.value});
  list.draw();
});
element('list').addEventListener('scroll', drawList);
element('list').addEventListener('click', (event) => {
  const option = event.target instanceof Element ? event.target.closest('.option') : null;
  if (!(option instanceof HTMLElement)) return;
  if (option.dataset.row !== undefined) selectRow(Number(option.dataset.row));
  else select(Number(option.dataset.index));
});
element('view').addEventListener('scroll', () => view.draw());
/** Shows the selected section again, laid out anew. */
const showAgain = () => {
  const shown = selected();
  if (shown) view.show(shown.s);
};
input('wrap').addEventListener('change', () => {
  store.update({wrap: input('wrap').checked});
  showAgain();
});
let resizeTimer = 0;
window.addEventListener('resize', () => {
  drawList();
  clearTimeout(resizeTimer);
  resizeTimer = window.setTimeout(() => {
    if (store.state.wrap) showAgain();
    else view.draw();
    compare.diff.draw();
  }, 150);
});
button('copy').addEventListener('click', () => {
  const shown = selected();
  if (shown) shown.side.actions.copySection(shown.s);
});
button('save').addEventListener('click', () => {
  const shown = selected();
  if (shown) shown.side.actions.saveSection(shown.s);
});
button('save-report').addEventListener('click', () => actions.saveReport(report));
input('hex').addEventListener('change', () => {
  const shown = selected();
  if (!shown) return;
  shown.s.hex = input('hex').checked;
  view.show(shown.s);
});
let searchTimer = 0;
searchBox.addEventListener('input', () => {
  clearTimeout(searchTimer);
  searchTimer = window.setTimeout(startSearch, 150);
});
matchCase.addEventListener('change', startSearch);
searchBox.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter') return;
  event.preventDefault();
  clearTimeout(searchTimer);
  if (bar.search.query !== searchBox.value) startSearch();
  else gotoHit(bar.search.current + (event.shiftKey ? -1 : 1));
});
button('search-next').addEventListener('click', () => gotoHit(bar.search.current + 1));
button('search-prev').addEventListener('click', () => gotoHit(bar.search.current - 1));

// A file dropped with Shift held is compared with the one open.
wireDrop((file, withShift) => (withShift && model.state !== 'empty' ? compareWith(file) : open(file)));
wireTheme();
const closeHelp = wireHelp();
wireKeys({
  move: (step) => {
    if (compare.active) {
      const k = compare.list.neighbour(step);
      if (k >= 0) selectRow(k);
      return;
    }
    const i = list.neighbour(step);
    if (i >= 0) select(i);
  },
  change: (step) => compare.goToChange(step),
  clearSearch: () => {
    searchBox.value = '';
    startSearch();
  },
  closeHelp,
});

// A page opened with a fragment applies it to the next file opened, and its
// comparison's part to the comparison that follows.
/** @type {import('./link.js').Link | null} */
let pendingLink = readLink();
function applyPendingLink() {
  const link = pendingLink;
  if (!link) return;
  if (compare.active) {
    pendingLink = null;
    if (link.side !== compare.side) compare.setSide(link.side);
    if (link.row > 0) selectRow(link.row - 1, {remember: false});
  } else {
    if (link.row === 0) pendingLink = null;
    if (link.position > 0) select(link.position - 1, {remember: false});
  }
  if (link.query !== '' && searchBox.value !== link.query) {
    searchBox.value = link.query;
    startSearch();
  }
}
window.addEventListener('popstate', () => {
  const link = readLink();
  if (model.state === 'empty' || model.state === 'loading') {
    pendingLink = link;
    return;
  }
  if (link.row > 0 && compare.active) {
    if (link.side !== compare.side) compare.setSide(link.side);
    if (link.row - 1 !== compare.list.selected) selectRow(link.row - 1, {remember: false});
  } else if (link.row === 0 && compare.active) {
    leaveComparison();
  } else if (link.row > 0) {
    pendingLink = link;  // for the comparison that follows
  }
  if (searchBox.value !== link.query) {
    searchBox.value = link.query;
    startSearch();
  }
  if (!compare.active && link.position > 0 && link.position - 1 !== store.state.selected) {
    select(link.position - 1, {remember: false});
  }
});

/**
 * Runs the search box's search for `query`; resolves to the hits counted
 * and each section's count, in file order, once every section has been
 * searched (the first hit is shown after that).
 * @param {string} query
 * @param {{matchCase?: boolean}} [options]
 */
async function searchFor(query, options = {}) {
  const exact = options.matchCase ?? false;
  if (run) await run.done;
  searchBox.value = query;
  matchCase.checked = exact;
  clearTimeout(searchTimer);
  await startSearch();
  const side = compare.active ? compare.contentSide() : sideA;
  return {total: side.search.total, sections: side.search.perSection(side.model.sections.length)};
}

/** @type {any} */ (window).rifcatViewer = {
  open,
  report,
  sections: () => model.summaries(),
  search: searchFor,
  // Compares the file open with `data`; settles once every row has its status.
  compareWith,
  comparison: () => compare.rows(),
  closeComparison,
  // The unified diff that Save diff saves, as bytes.
  diff: async () => new Uint8Array(await (await unifiedDiff()).arrayBuffer()),
  get state() {
    return model.state;
  },
  // 'none', or the comparison's: 'loading' (file B), 'comparing', 'done'.
  get comparing() {
    return compare.state();
  },
  // The number of decoding engines for the files opened next.
  get poolSize() {
    return pool;
  },
  set poolSize(n) {
    pool = Math.max(1, Math.floor(n));
  },
};
drawAll();
