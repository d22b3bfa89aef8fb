// @ts-check
// Comparing the file open (A) with a second one (B): B decoded by a file
// session of its own, the comparison, and what the page shows meanwhile:
// the comparison's rows in the list, its counts, and for the row chosen
// its diff, or either side's content. Ending it lets B go completely.
import {statusText} from './compare_list_view.js';
import {CompareSession, NOT_COMPUTED, whyText} from './compare_session.js';
import {DiffView} from './diff_view.js';
import {RecordChangesView} from './record_changes_view.js';
import {appendSafe, button, element, input} from '../dom/dom.js';
import {count, humanSize} from '../dom/format.js';
import {lineText} from '../sections/model.js';
import {sectionNote} from '../sections/notes.js';
import {note} from '../store.js';
import {Op} from '../../shared/protocol.js';

/**
 * @typedef {import('../sections/model.js').Section} Section
 * @typedef {import('../files/file_session.js').FileSession} FileSession
 * @typedef {import('../store.js').Store} Store
 * @typedef {import('../store.js').SideName} SideName
 * @typedef {import('../../shared/comparison.js').Row} Row
 */

export class CompareMode {
  /**
   * @param {{store: Store, a: FileSession, b: FileSession,
   *          view: import('../views/content_view.js').ContentView,
   *          list: import('../views/list_view.js').ListView,
   *          rows: import('./compare_list_view.js').CompareRows,
   *          findings: import('./compare_findings.js').CompareFindings,
   *          draw: () => void, changed: () => void}} wiring
   *   `draw` draws the page from the store at once, `changed` asks for a
   *   draw in the next frame
   */
  constructor(wiring) {
    this.store = wiring.store;
    this.a = wiring.a;
    this.b = wiring.b;
    this.view = wiring.view;
    this.list = wiring.list;
    this.rows = wiring.rows;
    this.draw = wiring.draw;
    this.changed = wiring.changed;
    this.findings = wiring.findings;
    this.diff = new DiffView((message) => {
      if (this.store.state.side !== 'diff') return;
      this.store.update({pane: note(['The diff could not be shown: ' + message], {error: true})});
      this.draw();
    });
    this.recordChanges = new RecordChangesView();
    /** @type {CompareSession | null} */
    this.session = null;
    /** @type {Row | null} the row shown while it was still being compared */
    this.waiting = null;
    this.counts = element('compare-counts');
    this.files = element('compare-files');
    this.saveDiff = button('save-diff');
  }

  get active() {
    return this.session !== null;
  }

  /**
   * Compares file A with `blob`; settles once every row has its status, or
   * once the comparison was ended or file A replaced.
   * @param {Blob} blob
   * @param {string} name
   */
  async start(blob, name) {
    this.end();
    const a = this.a;
    const generation = a.generation;
    const session = new CompareSession(this.a, this.b);
    this.session = session;
    this.rows.use(session);
    this.store.update({side: 'diff', row: -1, pane: {kind: 'comparison'}, shown: null,
      title: {section: null, text: ''}});
    this.view.clear();
    document.body.classList.add('comparing');
    this.syncSide();
    this.list.reset();
    const loading = this.b.open(blob, name);
    this.draw();
    await loading;
    if (this.session !== session || a.generation !== generation) return;
    await session.run(this.changed);
    if (this.session !== session) return;
    this.changed();
    await this.findings.run();
  }

  // Ends the comparison, if there is one: nothing of B is held after this.
  end() {
    this.session?.close();
    this.session = null;
    this.b.close();
    this.findings.clear();
    this.rows.use(null);
    this.diff.clear();
    this.waiting = null;
    this.store.update({side: 'diff', row: -1});
    document.body.classList.remove('comparing');
  }

  /**
   * The file whose content search, hex and save work on: B when B is
   * shown, A otherwise.
   */
  contentSide() {
    return this.store.state.side === 'b' ? this.b : this.a;
  }

  selectedRow() {
    const k = this.store.state.row;
    return this.session && k >= 0 && k < this.session.rows.length ? this.session.rows[k] : null;
  }

  /**
   * The section shown on side `side` of the row chosen.
   * @param {'a' | 'b'} side
   */
  selectedSection(side) {
    const row = this.selectedRow();
    return row && this.session ? this.session.sectionOf(row, side) : null;
  }

  /**
   * The row that holds section `position` (from 1) of `side`, or -1.
   * @param {'a' | 'b'} side
   * @param {number} position
   */
  rowOf(side, position) {
    return this.session ? this.session.rows.findIndex((r) => r[side] === position) : -1;
  }

  /**
   * Shows row `k` on the side shown.
   * @param {number} k
   */
  select(k) {
    if (!this.session || k < 0 || k >= this.session.rows.length) return Promise.resolve(false);
    const again = this.store.state.row === k;
    this.store.update({row: k});
    this.list.reveal();
    if (again) {
      this.draw();
      return Promise.resolve(true);
    }
    this.diff.clear();
    this.view.clear();
    return this.show();
  }

  /** @param {SideName} side */
  setSide(side) {
    this.store.update({side});
    this.syncSide();
    this.diff.clear();
    this.view.clear();
    if (!this.selectedRow()) {
      this.draw();
      return Promise.resolve(false);
    }
    return this.show();
  }

  /**
   * Shows line `line` (from 1) of the chosen row's section in `side`: that
   * side, scrolled to the line and marked. Resolves true once it is shown;
   * a line that cannot be found leaves the section shown from its start.
   * @param {'a' | 'b'} side
   * @param {number} line
   */
  async goToLine(side, line) {
    const session = this.session;
    const row = this.selectedRow();
    const s = row && session ? session.sectionOf(row, side) : null;
    if (!session || !row || !s) return false;
    const file = side === 'a' ? session.a : session.b;
    const starts = s.engine < 0 ? Promise.resolve(-1) : file.content.of(s, Op.LINE_START, {line}).catch(() => -1);
    const shown = this.store.state.side === side && this.store.state.shown === s ? true : await this.setSide(side);
    const at = await starts;
    if (!shown || at < 0 || this.selectedRow() !== row || this.store.state.shown !== s) return false;
    await this.view.reveal(at);
    return this.store.state.shown === s;
  }

  syncSide() {
    for (const side of ['diff', 'a', 'b']) input('side-' + side).checked = this.store.state.side === side;
  }

  // What the pane says while no row is chosen.
  noteNow() {
    const session = this.session;
    if (!session) return note([]);
    if (this.b.loading) return note(['Decoding ' + this.b.model.fileName + '…']);
    if (!session.done) return note(['Comparing…']);
    return note(['Choose a row in the list to see how the two files differ there.']);
  }

  // Draws the chosen row on the side shown.
  async show() {
    const session = this.session;
    const row = this.selectedRow();
    this.recordChanges.clear();
    if (!session || !row) return false;
    this.waiting = row.status === null ? row : null;
    const named = session.sectionOf(row, row.a > 0 ? 'a' : 'b');
    const side = this.store.state.side;
    const title = {section: named, text: ' — ' + statusText(session, row)};
    if (side === 'diff') {
      this.store.update({title, shown: null});
      return this.showDiff(session, row);
    }
    const s = session.sectionOf(row, side);
    const which = side.toUpperCase();
    if (!s) {
      this.store.update({title, shown: null, pane: note(['This section is not in ' + which + '.'])});
      this.draw();
      return false;
    }
    this.store.update({title, shown: s, shownSide: side, pane: sectionNote(s, ' in ' + which) ?? {kind: 'content'}});
    this.view.follow();
    this.draw();
    return this.view.show(s);
  }

  /**
   * @param {CompareSession} session
   * @param {Row} row
   */
  async showDiff(session, row) {
    const a = session.sectionOf(row, 'a');
    const b = session.sectionOf(row, 'b');
    /** @param {number} n */
    const size = (n) => (n < 1024 ? humanSize(n) : humanSize(n) + ' (' + n.toLocaleString() + ' bytes)');
    const sizes = () => 'A has ' + size(a?.size || 0) + ', B has ' + size(b?.size || 0) + '.';
    /** @param {import('../store.js').Shown} pane */
    const say = (pane) => {
      this.store.update({pane});
      this.draw();
      return false;
    };
    switch (row.status) {
      case null:
        return say(note(['Comparing…']));
      case 'same':
        return say(note(['The two sections are the same: ' + humanSize(a?.size || 0) + '.']));
      case 'only-a':
      case 'only-b':
        return say(note(['This section is only in ' + (row.status === 'only-a' ? 'A' : 'B') +
          '. Choose that side above to read it.']));
      case 'failed':
        return say(note(statusText(session, row).split('; '), {error: true}));
      case 'not-compared':
        return say(note([(row.why ? whyText(row.why, row) : 'Not compared.') + ' ' + sizes()],
            {error: row.why?.kind === 'error'}));
      default:
        break;
    }
    const why = row.why;
    if (why && why.kind === 'binary') return say(note(['Binary content differs. ' + sizes()]));
    if (why && why.kind === 'not-computed' && row.result) {
      const first = ' The first line that differs is line ' + row.result.first.toLocaleString() + '.';
      say(note([NOT_COMPUTED + first + ' ' + sizes()]));
      if (a && b) await this.sayFirstDifference(session, row, a, b, NOT_COMPUTED + first + ' ' + sizes());
      return false;
    }
    this.store.update({pane: {kind: 'diff'}});
    this.draw();
    session.recordChanges(row).then((found) => {
      if (found && this.selectedRow() === row && this.store.state.side === 'diff') this.recordChanges.show(found);
    }, () => {});
    return this.diff.show(session, row);
  }

  /**
   * Adds to the note the first line that differs, as each side has it (cut
   * to a few KiB).
   * @param {CompareSession} session
   * @param {Row} row
   * @param {Section} a
   * @param {Section} b
   * @param {string} said what the note says before them
   */
  async sayFirstDifference(session, row, a, b, said) {
    const line = /** @type {import('../../shared/comparison.js').PairResult} */ (row.result).first;
    const utf8 = new TextDecoder('utf-8');
    const texts = await Promise.all(/** @type {const} */ ([['A', a, session.a], ['B', b, session.b]])
        .map(async ([which, s, side]) => {
          let reply;
          try {
            reply = await side.content.of(s, Op.LINES, {first: line - 1, count: 1, clip: 4096});
          } catch (error) {
            return 'Line ' + line.toLocaleString() + ' of ' + which + ' could not be read: ' +
              /** @type {Error} */ (error).message;
          }
          if (reply.lengths.length === 0) return which + ' has no line ' + line.toLocaleString() + '.';
          const bytes = reply.text.subarray(0, reply.starts[1]);
          const whole = bytes.length === reply.lengths[0];
          const text = utf8.decode(whole && bytes[bytes.length - 1] === 10 ? bytes.subarray(0, -1) : bytes);
          return 'Line ' + line.toLocaleString() + ' of ' + which + ': ' + text + (whole ? '' : ' …');
        }));
    if (this.selectedRow() !== row || this.store.state.side !== 'diff') return;
    this.store.update({pane: note([said], {lines: texts})});
    this.draw();
  }

  /**
   * Goes to the next or previous change of the diff shown.
   * @param {number} step
   */
  goToChange(step) {
    if (this.store.state.side === 'diff') this.diff.goToChange(step);
  }

  // The comparison's own parts of the page: its files, counts and Save diff.
  drawBar() {
    const session = this.session;
    if (!session) return;
    const b = this.b.model;
    const counts = session.counts();
    const parts = [];
    if (b.state === 'loading') {
      parts.push('Decoding B: ' + humanSize(b.read) + ' of ' + humanSize(b.total) + '…');
    } else if (!session.done) {
      parts.push('Comparing: ' + session.compared.toLocaleString() + ' of ' + count(session.pairs, 'pair') + '…');
    }
    parts.push(counts.same.toLocaleString() + ' same, ' + counts.changed.toLocaleString() + ' changed, ' +
      (counts['not-compared'] > 0 ? counts['not-compared'].toLocaleString() + ' not compared, ' : '') +
      counts['only-a'].toLocaleString() + ' only in A, ' + counts['only-b'].toLocaleString() +
      ' only in B, ' + counts.failed.toLocaleString() + ' failed');
    // A file that could not be read to its end says so, as it would alone.
    for (const [which, m] of /** @type {const} */ ([['A', this.a.model], ['B', b]])) {
      if (m.stop) parts.push(which + ': ' + lineText(m.stop.line));
      else if (m.failure) parts.push(which + ': ' + m.failure);
    }
    this.counts.textContent = parts.join(' · ');
    this.files.replaceChildren('A: ');
    appendSafe(this.files, this.a.model.fileName);
    this.files.append(' · B: ');
    appendSafe(this.files, b.fileName);
    this.saveDiff.disabled = !session.done;
    // A row shown while it was compared is shown again once it has its status.
    if (this.waiting && this.waiting.status !== null && this.waiting === this.selectedRow()) this.show();
  }

  /** @returns {'none' | 'loading' | 'comparing' | 'done'} */
  state() {
    if (!this.session) return 'none';
    if (this.b.loading) return 'loading';
    return this.session.done ? 'done' : 'comparing';
  }

  /** The rows as the test API gives them. */
  rowsNow() {
    return (this.session ? this.session.rows : []).map(({a, b, status, added, removed}) =>
      ({a, b, status, added, removed}));
  }
}
