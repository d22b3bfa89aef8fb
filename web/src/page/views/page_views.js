// @ts-check
// The page's views, made together, and the one draw of them all from the
// store: the list and its rows, the bars, the content and its table, the
// pane, the overview, the outline and the log. What they ask of the
// controllers, which are made after them, goes through `late`, which the
// composition root fills once every one is made.
import {BarView} from './bar_view.js';
import {ContentBar} from './content_bar.js';
import {ContentView} from './content_view.js';
import {element} from '../dom/dom.js';
import {fileNote} from '../sections/notes.js';
import {GroupsView} from './groups_view.js';
import {ListView, SectionRows} from './list_view.js';
import {LogView} from './log_view.js';
import {OutlineView} from './outline_view.js';
import {OverviewView} from './overview_view.js';
import {PaneView} from './pane_view.js';
import {TableView} from './table_view.js';

/**
 * @typedef {{
 *   views: PageViews,
 *   selection: import('../sections/selection.js').Selection,
 *   compare: import('../compare/compare_mode.js').CompareMode,
 *   modes: import('../navigation/modes.js').Modes,
 *   history: import('../navigation/history.js').History,
 *   log: import('../log/log.js').Log,
 *   story: import('../story/story.js').Story,
 *   search: import('../search/search_controller.js').SearchController,
 *   files: import('../files/files.js').Files,
 * }} Late
 *   what the composition root makes, for what the parts made before each
 *   one ask of it once the page runs
 */

export class PageViews {
  /**
   * @param {import('../store.js').Store} store
   * @param {{a: import('../files/file_session.js').FileSession, b: import('../files/file_session.js').FileSession}} files
   * @param {Late} late
   */
  constructor(store, {a, b}, late) {
    this.store = store;
    this.late = late;
    this.sectionRows = new SectionRows(a.model, store, a.search);
    // The list shows A's sections, or the comparison's rows while there is one.
    this.list = new ListView(() => late.modes.now.rows());
    this.bar = new BarView(a.model, {a, b}, store);
    this.contentBar = new ContentBar(store);
    this.view = new ContentView(store, {a, b}, {
      changed: () => this.contentBar.draw(),
      failed: (s, message) => late.selection.failed(s, message),
    });
    this.pane = new PaneView(store, {file: () => fileNote(a.model), comparison: () => late.compare.noteNow()});
    this.overview = new OverviewView(store, a.model);
    this.outline = new OutlineView(store);
    // A row's line is a place of its own: Back gives the table again.
    this.table = new TableView(store, {content: a.content, go: (offset, line) => {
      store.update({pane: {kind: 'content'}, line});
      late.history.remember();
      this.draw();
      element('view').focus();
      this.view.reveal(offset);
    }, back: () => late.selection.showTable(true)});
    this.groups = new GroupsView({open: (shape) => {
      // Back returns to the group chosen.
      late.history.replace();
      const shown = late.log.showShape(shape);
      late.history.remember();
      // The row it opens at, once chosen.
      shown.then(() => late.history.replace());
    }});
    this.log = new LogView({model: a.model, rows: async (places) => late.story.rows(await late.story.tell(), places),
      groups: () => this.groups});
  }

  // Draws the page from the store, at once.
  draw() {
    this.bar.draw();
    this.late.modes.now.drawBar();
    this.list.draw();
    this.contentBar.draw();
    this.pane.draw();
    this.overview.draw();
    this.outline.draw();
    this.table.sync();
  }
}
