// @ts-check
// The page's composition root: makes the model, the UI state, the content,
// the search and the views, wires them to the page's controls, and exposes
// the test API as window.rifcatViewer. The page knows nothing of the file
// format: the engine frames and decodes, and even the texts of the report
// (the header lines, the error lines) come from it, so the page only moves
// bytes.
import {Actions} from './actions.js';
import {BarView} from './bar_view.js';
import {wireDrop, wireHelp, wireKeys, wireTheme} from './chrome.js';
import {ContentView} from './content_view.js';
import {button, element, input} from './dom.js';
import {poolSize, runPooled} from './decode_pool.js';
import {runEngine} from './engine_client.js';
import {humanSize} from './format.js';
import {EngineContent} from './engine_content.js';
import {readLink, writeLink} from './link.js';
import {ListView} from './list_view.js';
import {HOLD_PER_SECTION, Model} from './model.js';
import {Scheduler} from './scheduler.js';
import {Message} from './protocol.js';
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
const actions = new Actions(model, content,
    (blob, options) => runEngine(blob, {...options, createWorker}));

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
  list.draw();
  view.drawNote();
}
const scheduleDraw = () => scheduler.schedule('all', drawAll);
const scheduleSearchDraw = () => scheduler.schedule('search', () => {
  bar.drawSearch();
  list.draw();
});

/**
 * Decodes `data` (a Uint8Array, Blob or File); settles when it is done.
 * @param {Uint8Array | Blob} data
 */
function open(data) {
  run?.controller.abort();
  engines?.close();
  const blob = data instanceof Blob ? data : new Blob([data]);
  const given = /** @type {{name?: unknown}} */ (data).name;
  const name = typeof given === 'string' ? given : 'supout.rif';
  model.reset(name, blob);
  search.clear();
  actions.say('');
  view.clear();
  list.reset();
  filterBox.value = '';
  store.update({selected: -1, filter: ''});
  title.replaceChildren();
  const controller = new AbortController();
  const pooled = runPooled(blob, {
    name,
    poolSize: pool,
    keepAtMost: HOLD_PER_SECTION,
    signal: controller.signal,
    createWorker,
    onEvents: () => {},
    onSection: (events, source) => {
      for (const s of model.apply(events, source)) content.drop(s);
      scheduleDraw();
    },
    onFed: (bytes) => {
      model.read += bytes;
      scheduleDraw();
    },
  });
  /** @type {{controller: AbortController, done: Promise<void>}} */
  const current = {controller, done: Promise.resolve()};
  run = current;
  engines = pooled;
  content.use(pooled);
  current.done = pooled.done.then(({state, failure}) => {
    if (run !== current) return;
    run = null;
    model.state = model.stop ? 'failed' : state;
    if (failure) model.failure = failure;
    // Drawn now, and not again in the next frame for what came before.
    scheduleDraw();
    scheduler.flush();
    applyPendingLink();
    if (searchBox.value !== '') startSearch();
  });
  drawAll();
  return current.done;
}

// Exactly what `rifcat FILE` prints.
async function report() {
  if (run) await run.done;
  return model.report((s) => content.read(s));
}

/**
 * Shows section `i`. Selecting the section that is shown already does no
 * work again.
 * @param {number} i
 * @param {{remember?: boolean}} [options] whether to make a history entry
 */
function select(i, options = {}) {
  const remember = options.remember ?? true;
  if (i < 0 || i >= model.sections.length) return;
  const again = store.state.selected === i;
  store.update({selected: i});
  if (remember) writeLink({position: i + 1, query: searchBox.value}, true);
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

function selected() {
  const i = store.state.selected;
  return i >= 0 && i < model.sections.length ? model.sections[i] : null;
}

// Searches every held section for the search box's text.
async function startSearch() {
  const query = searchBox.value;
  if (model.state !== 'empty') {
    writeLink({position: store.state.selected + 1, query}, false);
  }
  if (query === '' || model.state === 'loading') {
    search.clear();
    search.query = query;
    bar.drawSearch();
    list.draw();
    view.draw();
    return;
  }
  // The search forgets the last query's hits before it first yields, so
  // that they are not drawn as this one's.
  const running = search.run(model.sections, query, matchCase.checked, scheduleSearchDraw);
  bar.drawSearch();
  view.draw();
  if (!(await running)) return;
  bar.drawSearch();
  list.draw();
  // The first hit is shown once its section is laid out; the search itself
  // is done.
  if (search.kept > 0) gotoHit(search.firstFrom(store.state.selected));
  else view.draw();
}

/** @param {number} k */
async function gotoHit(k) {
  if (search.kept === 0) return;
  search.current = (k + search.kept) % search.kept;
  const i = search.hitSections[search.current];
  const offset = search.hitOffsets[search.current];
  bar.drawSearch();
  if (store.state.selected !== i) select(i);
  await view.reveal(offset);
}

// --- Wiring ----------------------------------------------------------------

input('file').addEventListener('change', () => {
  const file = input('file').files?.[0];
  if (file) open(file);
});
button('cancel').addEventListener('click', () => run?.controller.abort());
filterBox.addEventListener('input', () => {
  element('list').scrollTop = 0;
  store.update({filter: filterBox.value});
  list.draw();
});
element('list').addEventListener('scroll', () => list.draw());
element('list').addEventListener('click', (event) => {
  const option = event.target instanceof Element ? event.target.closest('.option') : null;
  if (option instanceof HTMLElement) select(Number(option.dataset.index));
});
element('view').addEventListener('scroll', () => view.draw());
input('wrap').addEventListener('change', () => {
  store.update({wrap: input('wrap').checked});
  const s = selected();
  if (s) view.show(s);
});
let resizeTimer = 0;
window.addEventListener('resize', () => {
  list.draw();
  clearTimeout(resizeTimer);
  resizeTimer = window.setTimeout(() => {
    const s = selected();
    if (store.state.wrap && s) view.show(s);
    else view.draw();
  }, 150);
});
button('copy').addEventListener('click', () => {
  const s = selected();
  if (s) actions.copySection(s);
});
button('save').addEventListener('click', () => {
  const s = selected();
  if (s) actions.saveSection(s);
});
button('save-report').addEventListener('click', () => actions.saveReport(report));
input('hex').addEventListener('change', () => {
  const s = selected();
  if (!s) return;
  s.hex = input('hex').checked;
  view.show(s);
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
  if (search.query !== searchBox.value) startSearch();
  else gotoHit(search.current + (event.shiftKey ? -1 : 1));
});
button('search-next').addEventListener('click', () => gotoHit(search.current + 1));
button('search-prev').addEventListener('click', () => gotoHit(search.current - 1));

wireDrop(open);
wireTheme();
const closeHelp = wireHelp();
wireKeys({
  move: (step) => {
    const i = list.neighbour(step);
    if (i >= 0) select(i);
  },
  clearSearch: () => {
    searchBox.value = '';
    startSearch();
  },
  closeHelp,
});

// A page opened with a fragment applies it to the next file opened.
/** @type {import('./link.js').Link | null} */
let pendingLink = readLink();
function applyPendingLink() {
  const link = pendingLink;
  pendingLink = null;
  if (!link) return;
  if (link.query !== '') searchBox.value = link.query;
  if (link.position > 0) select(link.position - 1, {remember: false});
}
window.addEventListener('popstate', () => {
  const link = readLink();
  if (model.state === 'empty' || model.state === 'loading') {
    pendingLink = link;
    return;
  }
  if (searchBox.value !== link.query) {
    searchBox.value = link.query;
    startSearch();
  }
  if (link.position > 0 && link.position - 1 !== store.state.selected) {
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
  return {total: search.total, sections: search.perSection(model.sections.length)};
}

/** @type {any} */ (window).rifcatViewer = {
  open,
  report,
  sections: () => model.summaries(),
  search: searchFor,
  get state() {
    return model.state;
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
