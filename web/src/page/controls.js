// @ts-check
// The page's controls, each tied to the controller that acts on it: the
// file inputs, the comparison's bar, the filter, the list, the content's
// bar, the search box, and around them the drop, the keys, the theme, the
// help and Back and Forward.
import {download} from './actions.js';
import {wireDrop, wireHelp, wireKeys, wireTheme} from './chrome.js';
import {button, element, input, takeKeys} from './dom/dom.js';
import {safeName} from './dom/format.js';
import {SEVERITIES} from '../shared/protocol.js';

/**
 * @param {{store: import('./store.js').Store,
 *          a: import('./files/file_session.js').FileSession, b: import('./files/file_session.js').FileSession,
 *          files: import('./files/files.js').Files, compare: import('./compare/compare_mode.js').CompareMode,
 *          modes: import('./navigation/modes.js').Modes,
 *          selection: import('./sections/selection.js').Selection,
 *          search: import('./search/search_controller.js').SearchController,
 *          history: import('./navigation/history.js').History,
 *          list: import('./views/list_view.js').ListView, view: import('./views/content_view.js').ContentView,
 *          overview: import('./story/overview.js').Overview, log: import('./log/log.js').Log,
 *          redact: import('./files/redact_dialog.js').RedactDialog,
 *          selectRow: (k: number) => Promise<boolean>, say: (message: string, isError?: boolean) => void,
 *          draw: () => void}} app
 */
export function wireControls(app) {
  const {store, a, b, files, compare, selection, search, history, list, view} = app;
  // Each file input is emptied once read, so that choosing the same file
  // again opens it again.
  /**
   * @param {string} id
   * @param {(file: File) => void} use
   */
  const onFile = (id, use) => input(id).addEventListener('change', () => {
    const file = input(id).files?.[0];
    input(id).value = '';
    if (file) use(file);
  });
  onFile('file', (file) => files.open(file));
  onFile('compare-file', (file) => files.compareWith(file));
  button('cancel').addEventListener('click', () => a.cancel());

  button('close-compare').addEventListener('click', () => files.close());
  input('only-differs').addEventListener('change', () => {
    store.update({onlyDiffers: input('only-differs').checked});
    list.reset();
    list.draw();
  });
  for (const side of /** @type {const} */ (['diff', 'a', 'b'])) {
    input('side-' + side).addEventListener('change', () => {
      if (!input('side-' + side).checked) return;
      compare.setSide(side);
      search.follow();
      history.remember();
      if (search.query !== '') search.start();
    });
  }
  // A record's place in A or B shows that side at its line.
  element('record-changes').addEventListener('click', async (event) => {
    const jump = event.target instanceof Element ? event.target.closest('.jump-line') : null;
    if (!(jump instanceof HTMLElement)) return;
    const side = jump.dataset.side === 'b' ? 'b' : 'a';
    const going = compare.goToLine(side, Number(jump.dataset.line));
    search.follow();
    history.remember();
    if (search.query !== '') search.start();
    if (await going) takeKeys(element('view'));
  });
  button('change-next').addEventListener('click', () => compare.goToChange(1));
  button('change-prev').addEventListener('click', () => compare.goToChange(-1));
  button('save-diff').addEventListener('click', async () => {
    try {
      download(await files.unifiedDiff(), safeName(a.model.fileName + '-vs-' + b.model.fileName, 0) + '.diff');
    } catch (error) {
      app.say('Could not save the diff: ' + /** @type {Error} */ (error).message, true);
    }
  });

  const filterBox = input('filter');
  filterBox.addEventListener('input', () => {
    store.update({filter: filterBox.value});
    list.reset();
    list.draw();
  });
  element('list').addEventListener('scroll', () => list.draw());
  element('list').addEventListener('click', (event) => {
    const option = event.target instanceof Element ? event.target.closest('.option') : null;
    if (!(option instanceof HTMLElement)) return;
    if (option.dataset.row !== undefined) app.selectRow(Number(option.dataset.row));
    else selection.select(Number(option.dataset.index));
  });

  element('view').addEventListener('scroll', () => view.draw());
  button('show-overview').addEventListener('click', () => {
    selection.clear();
    app.draw();
    history.remember();
  });
  button('show-log').addEventListener('click', () => {
    app.log.open();
    history.remember();
  });
  // The log's filters are applied as they change, and recorded in the
  // history entry shown.
  const filterLog = () => {
    app.log.filter();
    history.replace();
  };
  for (const id of SEVERITIES) input('log-' + id).addEventListener('change', filterLog);
  // Severities at once: those named, or all.
  for (const quick of document.querySelectorAll('.log-only')) {
    quick.addEventListener('click', () => {
      const named = (quick instanceof HTMLElement ? quick.dataset.severities ?? '' : '').split(',').filter(Boolean);
      for (const id of SEVERITIES) input('log-' + id).checked = named.length === 0 || named.includes(id);
      filterLog();
    });
  }
  // Grouped by message, or as entries; and every message again.
  button('log-as-entries').addEventListener('click', () => app.log.showGrouped(false).then(() => history.replace()));
  button('log-as-groups').addEventListener('click', () => app.log.showGrouped(true).then(() => history.replace()));
  button('log-shape-clear').addEventListener('click', () => {
    app.log.showShape('');
    history.replace();
  });
  let logTimer = 0;
  for (const id of ['log-topic', 'log-text', 'log-from', 'log-to']) {
    input(id).addEventListener('input', () => {
      clearTimeout(logTimer);
      logTimer = window.setTimeout(filterLog, 150);
    });
  }
  // The entry's line in its section; Back returns to the log at its row,
  // which the log's history entry records first.
  const goToEntry = async (/** @type {number} */ at) => {
    history.replace();
    await app.log.go(at);
    takeKeys(element('view'));
  };
  element('log-rows').addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const topic = target?.closest('.topic');
    if (topic instanceof HTMLElement) {
      input('log-topic').value = topic.dataset.topic || '';
      filterLog();
      return;
    }
    // A click chooses the row; a double click, as Enter, shows its line.
    const row = target?.closest('.log-row');
    if (row instanceof HTMLElement) {
      app.log.choose(Number(row.dataset.at)).then(() => history.replace());
    }
  });
  element('log-rows').addEventListener('dblclick', (event) => {
    const row = event.target instanceof Element ? event.target.closest('.log-row') : null;
    if (row instanceof HTMLElement && !(event.target instanceof Element && event.target.closest('.topic'))) {
      goToEntry(Number(row.dataset.at));
    }
  });
  // In the log, the arrows, the page keys, Home and End move the row
  // chosen, as in the table; and lnav's keys.
  element('log-scroll').addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (app.log.key(event, () => history.replace())) return;
    /** @type {Record<string, ['error' | 'warning', number]>} */
    const moves = {e: ['error', 1], E: ['error', -1], w: ['warning', 1], W: ['warning', -1]};
    const move = moves[event.key];
    if (event.key !== 'Escape' && event.key !== '/') event.stopPropagation();
    if (move) {
      event.preventDefault();
      app.log.next(move[0], move[1]).then(() => history.replace());
    } else if (event.key === 'Enter' && app.log.current() >= 0) {
      goToEntry(app.log.current());
    }
  });
  element('outline').addEventListener('click', (event) => {
    const jump = event.target instanceof Element ? event.target.closest('.jump') : null;
    if (jump instanceof HTMLElement) view.reveal(Number(jump.dataset.offset));
  });
  // A fact or an entry of the overview goes to its line.
  element('overview').addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const jump = target?.closest('.jump');
    if (jump instanceof HTMLElement) {
      app.overview.go(Number(jump.dataset.section), Number(jump.dataset.offset), Number(jump.dataset.line || 0))
          .then(() => takeKeys(element('view')));
    }
    const line = target?.closest('.jump-line');
    if (line instanceof HTMLElement) {
      app.overview.goLine(Number(line.dataset.section), Number(line.dataset.line)).then(() => takeKeys(element('view')));
    }
    const bar = target?.closest('.tl-bar');
    if (bar instanceof HTMLElement) {
      app.overview.choose(Number(bar.dataset.from), Number(bar.dataset.to), event.shiftKey);
    }
    if (target?.closest('#tl-show')) app.overview.showRange();
    if (target?.closest('#overview-all-errors')) app.overview.showErrors();
    if (target?.closest('#overview-before-clock')) app.overview.showBeforeClock();
    if (target?.closest('#tl-zoom-in')) app.overview.zoom('in');
    if (target?.closest('#tl-zoom-back')) app.overview.zoom('out');
    if (target?.closest('#tl-zoom-out')) app.overview.zoom('whole');
  });
  // The timeline's bars, one tab stop: the arrows move between them.
  element('overview').addEventListener('keydown', (event) => {
    const bar = event.target instanceof HTMLElement && event.target.classList.contains('tl-bar') ? event.target : null;
    if (!bar || (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight')) return;
    event.preventDefault();
    event.stopPropagation();
    const next = event.key === 'ArrowLeft' ? bar.previousElementSibling : bar.nextElementSibling;
    if (next instanceof HTMLElement) {
      bar.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    }
  });
  input('wrap').addEventListener('change', () => {
    store.update({wrap: input('wrap').checked});
    selection.again();
  });
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    list.draw();
    clearTimeout(resizeTimer);
    resizeTimer = window.setTimeout(() => {
      if (store.state.wrap) selection.again();
      else view.draw();
      compare.diff.draw();
      if (app.log.shown) app.log.relayout();
    }, 150);
  });
  // Copy, Save and Hex act on the section shown, in the file it is in.
  const shown = () => {
    const s = store.state.shown;
    return s ? {s, file: store.state.shownSide === 'b' ? b : a} : null;
  };
  button('copy').addEventListener('click', () => {
    const it = shown();
    if (it) it.file.actions.copySection(it.s);
  });
  button('save').addEventListener('click', () => {
    const it = shown();
    if (it) it.file.actions.saveSection(it.s);
  });
  button('save-report').addEventListener('click', () => a.actions.saveReport(() => files.report()));
  button('save-redacted').addEventListener('click', () => app.redact.open());
  input('table-toggle').addEventListener('change', () => selection.showTable(input('table-toggle').checked));
  input('hex').addEventListener('change', () => {
    const it = shown();
    if (!it) return;
    it.s.hex = input('hex').checked;
    view.show(it.s);
  });

  const box = input('search');
  box.addEventListener('input', () => search.soon());
  input('search-case').addEventListener('change', () => search.start());
  box.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    search.enter(event.shiftKey ? -1 : 1);
  });
  button('search-next').addEventListener('click', () => search.step(1));
  button('search-prev').addEventListener('click', () => search.step(-1));

  // A file dropped with Shift held is compared with the one open.
  wireDrop((file, withShift) => (withShift && a.model.state !== 'empty' ? files.compareWith(file) : files.open(file)));
  wireTheme();
  const closeHelp = wireHelp();
  wireKeys({
    move: (step) => app.modes.now.move(step),
    change: (step) => compare.goToChange(step),
    clearSearch: () => {
      search.setQuery('');
      search.start();
    },
    closeHelp,
    cancelTable: () => {
      const inTable = document.activeElement instanceof Element && document.activeElement.closest('#table');
      if (!selection.cancelTable()) return false;
      if (inTable) element('view').focus();
      return true;
    },
  });
  window.addEventListener('popstate', () => history.popped());
}
