// @ts-check
// The page's composition root: makes the two file sessions, the store, the
// views and the controllers, wires them together and to the page's
// controls, and exposes the test API as window.rifcatViewer. The engines
// frame and decode, and the texts of the report come from them, so the
// page only moves bytes.
import {BarView} from './views/bar_view.js';
import {CompareRows} from './compare/compare_list_view.js';
import {CompareMode} from './compare/compare_mode.js';
import {CompareFindings} from './compare/compare_findings.js';
import {ContentBar} from './views/content_bar.js';
import {ContentView} from './views/content_view.js';
import {wireControls} from './controls.js';
import {poolSize} from './engines/decode_pool.js';
import {element, input} from './dom/dom.js';
import {FileSession} from './file_session.js';
import {Files} from './files.js';
import {comparing, Modes, viewing} from './modes.js';
import {History} from './history.js';
import {linkPlace} from './link.js';
import {ListView, SectionRows} from './views/list_view.js';
import {Log} from './log.js';
import {LogView} from './views/log_view.js';
import {GroupsView} from './views/groups_view.js';
import {OutlineView} from './views/outline_view.js';
import {TableView} from './views/table_view.js';
import {Overview} from './overview.js';
import {RedactDialog} from './redact_dialog.js';
import {OverviewView} from './views/overview_view.js';
import {fileNote} from './views/notes.js';
import {PaneView} from './views/pane_view.js';
import {Scheduler} from './dom/scheduler.js';
import {SearchController} from './search_controller.js';
import {Selection} from './selection.js';
import {Status} from './views/status.js';
import {Store} from './store.js';
import {Story} from './story.js';
import {Findings} from './findings.js';
import {testApi} from './test_api.js';
import {startWorkers} from './engines/workers.js';

// The worker's source (the engine's module factory, then the worker's
// bundle) and the engines' wasm, in base64; put in when the page is
// assembled.
const workers = startWorkers('@WORKER_SOURCE@', '@ENGINE_WASM@', '@KERNEL_WASM@');
const createWorker = () => workers.take();
// The engines inflate every section: the browser's own inflater measured
// slower than theirs (README); the tests turn it on to check it stays exact.
// Likewise a large section is decoded once it is framed, not in pieces
// while it is framed, which measured no faster and took more memory.
const pool = {size: poolSize(navigator.hardwareConcurrency), inflater: false, textPieces: 0};
// A run takes a framing engine and its decoding engines: as many are made
// ahead while the page waits, and again once a run is over and file A's
// story, which keeps the engines busy after it, is told.
const prepareWorkers = () => workers.prepare(pool.size + 1);
const prepareLater = () => {
  story.tell().catch(() => {}).then(prepareWorkers);
};

const store = new Store();
const scheduler = new Scheduler((frame) => requestAnimationFrame(frame));
const status = new Status();
const say = (/** @type {string} */ message, isError = false) => status.say(message, isError);
const scheduleDraw = () => scheduler.schedule('all', drawAll);
const sessionOf = () => new FileSession({createWorker, poolSize: () => pool.size, changed: scheduleDraw, say,
  ended: prepareLater, inflater: () => pool.inflater, textPieces: () => pool.textPieces});
const a = sessionOf();
const b = sessionOf();

const compareRows = new CompareRows(store);
const sectionRows = new SectionRows(a.model, store, a.search);
// The list shows A's sections, or the comparison's rows while there is one.
/** @type {ListView} */
const list = new ListView(() => modes.now.rows());
const bar = new BarView(a.model, {a, b}, store);
const contentBar = new ContentBar(store);
/** @type {ContentView} */
const view = new ContentView(store, {a, b}, {
  changed: () => contentBar.draw(),
  failed: (s, message) => selection.failed(s, message),
});
const pane = new PaneView(store, {file: () => fileNote(a.model), comparison: () => compare.noteNow()});
const overviewView = new OverviewView(store, a.model);
const outlineView = new OutlineView(store);
// A row's line is a place of its own: Back gives the table again.
const tableView = new TableView(store, {content: a.content, go: (offset, line) => {
  store.update({pane: {kind: 'content'}, line});
  history.remember();
  drawAll();
  element('view').focus();
  view.reveal(offset);
}, back: () => selection.showTable(true)});
function drawAll() {
  bar.draw();
  modes.now.drawBar();
  list.draw();
  contentBar.draw();
  pane.draw();
  overviewView.draw();
  outlineView.draw();
  tableView.sync();
}

/** @type {History} */
const history = new History({
  store, a,
  get modes() {
    return modes;
  },
  query: () => search.query,
  search: (query) => {
    search.setQuery(query);
    search.start();
  },
});
/** @type {Selection} */
const selection = new Selection({store, file: a, list, view, draw: drawAll, remember: () => history.remember(),
  replace: () => history.replace()});
const story = new Story(a);
const findings = new Findings(story);
/** @type {CompareMode} */
const compare = new CompareMode({store, a, b, view, list, rows: compareRows, draw: drawAll, changed: scheduleDraw,
  findings: new CompareFindings({a: findings, b: new Findings(new Story(b))})});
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
// The two modes the controllers ask where viewing A and comparing differ.
const modes = new Modes(compare,
  viewing({a, store, selection, rows: sectionRows, log: () => (log.shown ? logView.filters() : null),
    openLog: (filters) => log.open(filters), unselect: () => {
      selection.clear();
      drawAll();
    }}),
  comparing({a, b, store, compare, rows: compareRows, neighbour: (step) => list.neighbour(step), selectRow,
    focusList: () => list.focus(), leaveComparison: () => files.leave()}));
/** @type {SearchController} */
const search = new SearchController({
  a, b, modes, selection, view, bar, selectRow,
  drawList: () => list.draw(),
  changed: () => scheduler.schedule('search', () => {
    bar.drawSearch();
    list.draw();
  }),
  replaceLink: () => history.replace(),
});
// The story, once read, changes only the pane.
const overview = new Overview({store, a, story, findings, selection, view, draw: () => {
  pane.draw();
  overviewView.draw();
}, openLog: (filters) => {
  const shown = log.open(filters);
  history.remember();
  shown.then(() => history.replace());
}});
const groupsView = new GroupsView({open: (shape) => {
  // Back returns to the group chosen.
  history.replace();
  const shown = log.showShape(shape);
  history.remember();
  // The row it opens at, once chosen.
  shown.then(() => history.replace());
}});
const logView = new LogView({model: a.model, rows: async (places) => story.rows(await story.tell(), places),
  groups: () => groupsView});
const log = new Log({store, a, story, view: logView, selection, content: view, groups: groupsView, draw: drawAll});
/** @type {Files} */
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
// What each keeps of the file before goes when another is opened.
files.onOpen(() => redact.close());
files.onOpen(() => overview.reset());
files.onOpen(() => log.reset());
files.onOpen(() => selection.clear());
files.onOpen(() => list.reset());
files.onDecoded(() => overview.tell());

wireControls({store, a, b, files, compare, modes, selection, search, history, list, view, overview, log, selectRow,
  redact, say,
  draw: drawAll});
// A page opened at a place in a file (a link kept, or Forward after the
// page was left): the file went with the page that held it, and the start
// says so; the place is gone to once the file is opened again.
const named = history.pending && linkPlace(history.pending);
if (named) {
  const said = element('intro-link');
  said.textContent = 'This address names ' + named + ' of a file that this page no longer holds: a page ' +
    'forgets its file when it is left or reloaded. Open the file again to go there.';
  said.hidden = false;
}
/** @type {any} */ (window).rifcatViewer = testApi({files, a, compare, search, story, findings, pool, workers});
drawAll();
prepareWorkers();
