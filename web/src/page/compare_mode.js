// @ts-check
// Comparing the file open (A) with a second one (B): B decoded by a pool of
// its own, the comparison, and what the page shows meanwhile: the rows of
// the comparison in the list, its counts, and for the row selected its
// diff, or either side's content. Closing it gives file A back as it was.
import {CompareListView, statusText} from './compare_list_view.js';
import {CompareSession, NOT_COMPUTED} from './compare_session.js';
import {DiffView} from './diff_view.js';
import {appendSafe, button, element, input} from './dom.js';
import {count, humanSize} from './format.js';
import {appendName} from './section_name.js';
import {lineText} from './model.js';

/**
 * @typedef {import('./model.js').Model} Model
 * @typedef {import('./model.js').Section} Section
 * @typedef {import('./engine_content.js').EngineContent} EngineContent
 * @typedef {import('./search.js').Search} Search
 * @typedef {import('./actions.js').Actions} Actions
 * @typedef {import('./content_view.js').ContentView} ContentView
 * @typedef {import('../shared/comparison.js').Row} Row
 * @typedef {{model: Model, content: EngineContent, search: Search, actions: Actions}} Side
 * @typedef {'diff' | 'a' | 'b'} SideName
 * @typedef {{done: Promise<void>, close: () => void}} Loading
 */

export class CompareMode {
  /**
   * @param {{a: Side, b: Side, view: ContentView,
   *          load: (side: Side, blob: Blob, name: string) => Loading,
   *          changed: () => void}} wiring
   *   `load` decodes a file into a side, `changed` asks for a draw
   */
  constructor(wiring) {
    this.a = wiring.a;
    this.b = wiring.b;
    this.view = wiring.view;
    this.load = wiring.load;
    this.changed = wiring.changed;
    this.list = new CompareListView();
    this.diff = new DiffView();
    /** @type {CompareSession | null} */
    this.session = null;
    /** @type {Loading | null} */
    this.loading = null;
    /** @type {SideName} */
    this.side = 'diff';
    /** @type {Row | null} the row shown while it was still being compared */
    this.waiting = null;
    this.title = element('content-title');
    this.note = element('note');
    this.counts = element('compare-counts');
  }

  get active() {
    return this.session !== null;
  }

  /**
   * Compares file A with `data`; settles once every row has its status.
   * @param {Blob} blob
   * @param {string} name
   */
  async start(blob, name) {
    this.end();
    const session = new CompareSession(this.a, this.b);
    this.session = session;
    this.b.search.clear();
    this.loading = this.load(this.b, blob, name);
    this.list.use(session);
    this.side = 'diff';
    document.body.classList.add('comparing');
    this.syncSide();
    this.clearContent('Decoding ' + name + '…');
    this.changed();
    await this.loading.done;
    if (this.session !== session) return;
    await session.run(this.changed);
    if (this.session !== session) return;
    this.changed();
  }

  // Ends the comparison, if there is one, and lets B go.
  end() {
    this.session?.close();
    this.session = null;
    this.loading?.close();
    this.loading = null;
    this.list.use(null);
    this.diff.clear();
    this.side = 'diff';
    this.waiting = null;
    document.body.classList.remove('comparing');
  }

  /**
   * The side whose content search, hex and save work on: B when B is shown,
   * A otherwise.
   * @returns {Side}
   */
  contentSide() {
    return this.side === 'b' ? this.b : this.a;
  }

  selectedRow() {
    const k = this.list.selected;
    return this.session && k >= 0 && k < this.session.rows.length ? this.session.rows[k] : null;
  }

  /**
   * The section shown on side `side` of the row selected.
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
    const again = this.list.selected === k;
    this.list.selected = k;
    this.list.reveal();
    this.list.draw();
    if (again) return Promise.resolve(true);
    this.diff.clear();
    this.view.clear();
    return this.show();
  }

  /** @param {SideName} side */
  setSide(side) {
    this.side = side;
    this.syncSide();
    this.diff.clear();
    this.view.clear();
    return this.show();
  }

  syncSide() {
    for (const side of ['diff', 'a', 'b']) input('side-' + side).checked = this.side === side;
  }

  /** @param {string[]} paragraphs */
  say(...paragraphs) {
    this.note.replaceChildren(...paragraphs.map((t) => {
      const p = document.createElement('p');
      appendSafe(p, t);
      return p;
    }));
    this.note.hidden = false;
    element('view').hidden = true;
    element('diff').hidden = true;
  }

  /** @param {string} text */
  clearContent(text) {
    this.title.replaceChildren();
    this.say(text);
    this.buttons(null);
  }

  /**
   * Copy and Save section work on a held section of the side shown.
   * @param {Section | null} s
   */
  buttons(s) {
    button('copy').disabled = !s || s.error !== null || s.notHeld;
    button('save').disabled = !s || s.error !== null;
    if (!s) input('hex').disabled = true;
  }

  // Draws the selected row on the side shown.
  async show() {
    const session = this.session;
    const row = this.selectedRow();
    if (!session || !row) return false;
    this.waiting = row.status === null ? row : null;
    const named = session.sectionOf(row, row.a > 0 ? 'a' : 'b');
    this.title.replaceChildren();
    if (named) appendName(this.title, named);
    this.title.append(' — ' + statusText(session, row));
    if (this.side === 'diff') return this.showDiff(session, row);
    const s = session.sectionOf(row, this.side);
    const which = this.side.toUpperCase();
    this.buttons(s);
    if (!s) {
      this.say('This section is not in ' + which + '.');
      return false;
    }
    this.note.classList.toggle('error', s.error !== null);
    if (s.error !== null) {
      this.say(s.line ? lineText(s.line) : s.error);
      return false;
    }
    if (s.size === 0) {
      this.say('This section is empty in ' + which + '.');
      return false;
    }
    if (s.notHeld) {
      this.say('This section holds ' + (s.size || 0).toLocaleString('en') + ' bytes in ' + which +
        ': more than the page keeps. Save section decodes it again from the file.');
      return false;
    }
    const side = this.side === 'a' ? this.a : this.b;
    this.view.use(side.model, side.content, side.search);
    this.note.hidden = true;
    element('diff').hidden = true;
    element('view').hidden = false;
    return this.view.show(s);
  }

  /**
   * @param {CompareSession} session
   * @param {Row} row
   */
  async showDiff(session, row) {
    this.buttons(null);
    const a = session.sectionOf(row, 'a');
    const b = session.sectionOf(row, 'b');
    /** @param {number} n */
    const size = (n) => (n < 1024 ? humanSize(n) : humanSize(n) + ' (' + n.toLocaleString('en') + ' bytes)');
    const sizes = () => 'A has ' + size(a?.size || 0) + ', B has ' + size(b?.size || 0) + '.';
    this.note.classList.toggle('error', row.status === 'failed');
    switch (row.status) {
      case null:
        this.say('Comparing…');
        return false;
      case 'same':
        this.say('The two sections are the same: ' + humanSize(a?.size || 0) + '.');
        return false;
      case 'only-a':
      case 'only-b':
        this.say('This section is only in ' + (row.status === 'only-a' ? 'A' : 'B') +
          '. Choose that side above to read it.');
        return false;
      case 'failed':
        this.say(...statusText(session, row).split('; '));
        return false;
      default:
        break;
    }
    if (row.result && row.result.binary) {
      this.say('Binary content differs. ' + sizes());
      return false;
    }
    if (row.note !== '') {
      const first = row.result && !row.result.complete ?
        ' The first line that differs is line ' + row.result.first.toLocaleString('en') + '.' : '';
      this.say((row.note === NOT_COMPUTED ? NOT_COMPUTED + first : row.note) + ' ' + sizes());
      if (a && b && row.result && !row.result.complete) await this.sayFirstDifference(session, row, a, b);
      return false;
    }
    this.note.hidden = true;
    element('view').hidden = true;
    element('diff').hidden = false;
    return this.diff.show(session, row);
  }

  /**
   * Adds to the note the first line that differs, as each side has it (cut
   * to a few KiB).
   * @param {CompareSession} session
   * @param {Row} row
   * @param {Section} a
   * @param {Section} b
   */
  async sayFirstDifference(session, row, a, b) {
    const line = /** @type {import('../shared/comparison.js').PairResult} */ (row.result).first;
    const utf8 = new TextDecoder('utf-8');
    const texts = await Promise.all(/** @type {const} */ ([['A', a, session.a], ['B', b, session.b]])
        .map(async ([which, s, side]) => {
          const reply = await side.content.lines(s, line - 1, 1, 4096).catch(() => null);
          if (!reply || reply.lengths.length === 0) return which + ' has no line ' + line.toLocaleString('en') + '.';
          const bytes = reply.text.subarray(0, reply.starts[1]);
          const whole = bytes.length === reply.lengths[0];
          const text = utf8.decode(whole && bytes[bytes.length - 1] === 10 ? bytes.subarray(0, -1) : bytes);
          return 'Line ' + line.toLocaleString('en') + ' of ' + which + ': ' + text + (whole ? '' : ' …');
        }));
    if (this.selectedRow() !== row || this.side !== 'diff') return;
    for (const text of texts) {
      const p = document.createElement('p');
      p.className = 'line';
      appendSafe(p, text, {lineEnd: true});
      this.note.append(p);
    }
  }

  /**
   * Goes to the next or previous change of the diff shown.
   * @param {number} step
   */
  goToChange(step) {
    if (this.side === 'diff') this.diff.goToChange(step);
  }

  // The counts and the bar.
  draw() {
    const session = this.session;
    if (!session) return;
    const b = this.b.model;
    const counts = session.counts();
    const parts = [];
    if (b.state === 'loading') {
      parts.push('Decoding B: ' + humanSize(b.read) + ' of ' + humanSize(b.total) + '…');
    } else if (!session.done) {
      parts.push('Comparing: ' + session.compared.toLocaleString('en') + ' of ' +
        count(session.pairs, 'pair') + '…');
    }
    parts.push(counts.same.toLocaleString('en') + ' same, ' + counts.changed.toLocaleString('en') + ' changed, ' +
      counts['only-a'].toLocaleString('en') + ' only in A, ' + counts['only-b'].toLocaleString('en') +
      ' only in B, ' + counts.failed.toLocaleString('en') + ' failed');
    // A file that could not be read to its end says so, as it would alone.
    for (const [which, m] of /** @type {const} */ ([['A', this.a.model], ['B', b]])) {
      if (m.stop) parts.push(which + ': ' + lineText(m.stop.line));
      else if (m.failure) parts.push(which + ': ' + m.failure);
    }
    this.counts.textContent = parts.join(' · ');
    const files = element('compare-files');
    files.replaceChildren('A: ');
    appendSafe(files, this.a.model.fileName);
    files.append(' · B: ');
    appendSafe(files, b.fileName);
    button('save-diff').disabled = !session.done;
    this.list.draw();
    if (this.waiting && this.waiting.status !== null && this.waiting === this.selectedRow()) this.show();
  }

  /** @returns {'none' | 'loading' | 'comparing' | 'done'} */
  state() {
    if (!this.session) return 'none';
    if (this.b.model.state === 'loading') return 'loading';
    return this.session.done ? 'done' : 'comparing';
  }

  /** The rows as the test API gives them. */
  rows() {
    return (this.session ? this.session.rows : []).map(({a, b, status, added, removed}) =>
      ({a, b, status, added, removed}));
  }
}
