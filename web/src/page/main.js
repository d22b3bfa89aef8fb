// @ts-check
// The page's composition root: makes the two file sessions, the store, the
// views and the controllers, each once, then wires them to the page's
// controls and exposes the test API as window.rifcatViewer. What one asks
// of another made after it goes through `late`, filled once all are made.
// The engines frame and decode, and the texts of the report come from
// them, so the page only moves bytes.
import {CompareMode} from './compare/compare_mode.js';
import {CompareRows} from './compare/compare_list_view.js';
import {CompareFindings} from './compare/compare_findings.js';
import {wireControls} from './controls.js';
import {poolSize} from './engines/decode_pool.js';
import {input} from './dom/dom.js';
import {FileSession} from './files/file_session.js';
import {Files} from './files/files.js';
import {comparing, Modes, viewing} from './navigation/modes.js';
import {History} from './navigation/history.js';
import {sayPlaceToCome} from './navigation/link.js';
import {Log} from './log/log.js';
import {PageViews} from './views/page_views.js';
import {Overview} from './story/overview.js';
import {RedactDialog} from './files/redact_dialog.js';
import {Scheduler} from './dom/scheduler.js';
import {SearchController} from './search/search_controller.js';
import {Selection} from './sections/selection.js';
import {Status} from './views/status.js';
import {Store} from './store.js';
import {Story} from './story/story.js';
import {Findings} from './story/findings.js';
import {testApi} from './test_api.js';
import {startWorkers} from './engines/workers.js';

// The worker's source (the engine's module factory, then the worker's
// bundle) and the engines' wasm, in base64; put in when the page is
// assembled.
const workers = startWorkers('@WORKER_SOURCE@', '@ENGINE_WASM@', '@KERNEL_WASM@');
// The engines inflate every section: the browser's own inflater measured
// slower than theirs (README); the tests turn it on to check it stays exact.
// Likewise a large section is decoded once it is framed, not in pieces
// while it is framed, which measured no faster and took more memory.
const pool = {size: poolSize(navigator.hardwareConcurrency), inflater: false, textPieces: 0};
// A run takes a framing engine and its decoding engines: as many are made
// ahead while the page waits, and again once a run is over and file A's
// story, which keeps the engines busy after it, is told.
const prepareWorkers = () => workers.prepare(pool.size + 1);

/** @type {import('./views/page_views.js').Late} */
const late = /** @type {any} */ ({});
const store = new Store();
const scheduler = new Scheduler((frame) => requestAnimationFrame(frame));
const status = new Status();
const say = (/** @type {string} */ message, isError = false) => status.say(message, isError);
const drawAll = () => late.views.draw();
const scheduleDraw = () => scheduler.schedule('all', drawAll);
const sessionOf = () => new FileSession({createWorker: () => workers.take(), poolSize: () => pool.size,
  changed: scheduleDraw, say, ended: () => late.story.tell().catch(() => {}).then(prepareWorkers),
  inflater: () => pool.inflater, textPieces: () => pool.textPieces});
const a = sessionOf();
const b = sessionOf();
const views = new PageViews(store, {a, b}, late);
const {list, view} = views;
const compareRows = new CompareRows(store);
const history = new History({store, a, get modes() {
  return late.modes;
}, query: () => late.search.query, search: (query) => {
  late.search.setQuery(query);
  late.search.start();
}});
const selection = new Selection({store, file: a, list, view, draw: drawAll, remember: () => history.remember(),
  replace: () => history.replace()});
const story = new Story(a);
const findings = new Findings(story);
const compare = new CompareMode({store, a, b, view, list, rows: compareRows, draw: drawAll,
  changed: scheduleDraw, findings: new CompareFindings({a: findings, b: new Findings(new Story(b))})});
/**
 * Shows row `k` of the comparison.
 * @param {number} k
 * @param {{remember?: boolean}} [options] whether to make a history entry
 */
function selectRow(k, options = {}) {
  const shown = compare.select(k);
  if (options.remember ?? true) history.remember();
  return shown;
}
const log = new Log({store, a, story, view: views.log, selection, content: view, groups: views.groups,
  draw: drawAll});
// The two modes the controllers ask where viewing A and comparing differ.
const modes = new Modes(compare,
  viewing({a, store, selection, rows: views.sectionRows, log: () => (log.shown ? views.log.filters() : null),
    openLog: (filters) => log.open(filters), unselect: () => {
      selection.clear();
      drawAll();
    }}),
  comparing({a, b, store, compare, rows: compareRows, neighbour: (step) => list.neighbour(step), selectRow,
    focusList: () => list.focus(), leaveComparison: () => late.files.leave()}));
const search = new SearchController({a, b, modes, selection, view, bar: views.bar, selectRow,
  drawList: () => list.draw(),
  changed: () => scheduler.schedule('search', () => {
    views.bar.drawSearch();
    list.draw();
  }),
  replaceLink: () => history.replace(),
});
// The story, once read, changes only the pane.
const overview = new Overview({store, a, story, findings, selection, view, draw: () => {
  views.pane.draw();
  views.overview.draw();
}, openLog: (filters) => {
  const shown = log.open(filters);
  history.remember();
  shown.then(() => history.replace());
}});
const files = new Files({store, a, b, compare, selection, search, list, view, history, say,
  filterBox: input('filter'), onlyDiffers: input('only-differs'), draw: drawAll, flush: () => scheduler.flush()});
// A copy of file A to share, made by an engine of its own: the spare it
// takes is made again for the next file.
const redact = new RedactDialog({
  file: () => (a.model.state === 'empty' || !a.model.blob ? null : {blob: a.model.blob, name: a.model.fileName}),
  createWorker: () => {
    const worker = workers.take();
    prepareWorkers();
    return worker;
  },
  parts: () => pool.size,
  say,
});
Object.assign(late, {views, selection, compare, modes, history, log, story, search, files});

// What each keeps of the file before goes when another is opened.
files.onOpen(() => {
  redact.close();
  overview.reset();
  log.reset();
  selection.clear();
  list.reset();
});
files.onDecoded(() => overview.tell());
wireControls({store, a, b, files, compare, modes, selection, search, history, list, view, overview, log, selectRow,
  redact, say, draw: drawAll});
sayPlaceToCome(history.pending);
/** @type {any} */ (window).rifcatViewer = testApi({files, a, compare, search, story, findings, pool, workers});
drawAll();
prepareWorkers();
