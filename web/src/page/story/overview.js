// @ts-check
// Tells file A's story once it is decoded: reads it (story.js), with the
// latest critical and error entries and the timeline's buckets, into the
// store for the overview to draw; and goes to the line a fact or an entry
// links to.
import {buckets, spanWithin} from './timeline.js';
import {timeText} from './story.js';

// The latest critical and error entries shown.
export const LATEST = 10;

export class Overview {
  /** @type {number | null} the bar chosen first, for a range */
  anchor = null;
  /** @type {[number, number] | null} the range chosen, in seconds */
  range = null;

  /**
   * @param {{store: import('../store.js').Store, a: import('../files/file_session.js').FileSession,
   *          story: import('./story.js').Story, findings: import('./findings.js').Findings,
   *          selection: import('../sections/selection.js').Selection,
   *          view: import('../views/content_view.js').ContentView, draw: () => void,
   *          openLog: (filters: import('../navigation/link.js').LogLink) => void}} wiring
   */
  constructor(wiring) {
    this.w = wiring;
    /** @type {[number, number][]} the spans zoomed out of, the latest last */
    this.zooms = [];
    /** @type {[number, number] | null} the span the timeline shows */
    this.spanShown = null;
  }

  // Another file: nothing told yet.
  reset() {
    this.anchor = null;
    this.range = null;
    this.zooms = [];
    this.spanShown = null;
    this.w.store.update({overview: {state: 'none'}});
  }

  // Reads the story of the file open, which is decoded.
  async tell() {
    const {store, a, story, draw} = this.w;
    const generation = a.generation;
    store.update({overview: {state: 'reading'}});
    draw();
    try {
      const told = await story.tell();
      const latest = await story.latest({severities: ['critical', 'error']}, LATEST);
      if (a.generation !== generation) return;
      const {firstSet: first, last} = told.summary;
      store.update({overview: {state: 'told', summary: told.summary, offsets: told.offsets, others: told.others,
        clockSection: told.clockSection, latest,
        buckets: first && last ? buckets(told.orders, ...told.span) : null,
        chosen: null, findings: null}});
    } catch (error) {
      if (a.generation !== generation) return;
      store.update({overview: {state: 'failed', message: /** @type {Error} */ (error).message}});
      draw();
      return;
    }
    draw();
    // The findings once the story is told: the rules read it.
    /** @type {import('../../shared/story_types.js').FindingFound[] | string} */
    let findings;
    try {
      findings = await this.w.findings.find();
    } catch (error) {
      findings = /** @type {Error} */ (error).message;
    }
    const overview = store.state.overview;
    if (a.generation !== generation || overview.state !== 'told') return;
    store.update({overview: {...overview, findings}});
    draw();
  }

  /**
   * Chooses a bar of the timeline, from `from` to `to` (seconds); with
   * `extend`, the range from the bar chosen before to this one.
   * @param {number} from
   * @param {number} to
   * @param {boolean} extend
   */
  choose(from, to, extend) {
    const {store, draw} = this.w;
    const anchor = extend && this.anchor !== null ? this.anchor : null;
    if (anchor === null) this.anchor = from;
    this.range = anchor === null ? [from, to] : [Math.min(anchor, from), Math.max(anchor, to)];
    const overview = store.state.overview;
    if (overview.state === 'told') store.update({overview: {...overview, chosen: this.range}});
    draw();
  }

  // Shows the entries from before the clock was set in the log: those
  // before the first time after it was, or all that have a time.
  async showBeforeClock() {
    const told = await this.w.story.tell();
    const [start, end] = told.span;
    const to = told.summary.firstSet ? start - 1 : end;
    this.w.openLog({severities: null, topics: '', text: '', from: '', to: (timeText(to) ?? '').replace('T', ' ')});
  }

  // Shows every critical and error entry in the log.
  showErrors() {
    this.w.openLog({severities: ['critical', 'error'], topics: '', text: '', from: '', to: ''});
  }

  // Shows the entries of the range chosen in the log.
  showRange() {
    if (!this.range) return;
    const [a, b] = this.range;
    this.w.openLog({severities: null, topics: '', text: '', from: (timeText(a) ?? '').replace('T', ' '),
      to: (timeText(b) ?? '').replace('T', ' ')});
  }

  /**
   * Draws the timeline over the range chosen (`'in'`), over the span it
   * showed before the last zoom in (`'out'`), or over the whole span.
   * @param {'in' | 'out' | 'whole'} how
   */
  async zoom(how) {
    const {store, story, draw} = this.w;
    const overview = store.state.overview;
    if (overview.state !== 'told') return;
    const told = await story.tell();
    const {firstSet: first, last} = overview.summary;
    if (!first || !last) return;
    const zoomIn = how === 'in' && this.range !== null;
    if (zoomIn) this.zooms.push(this.spanShown ?? told.span);
    if (how === 'whole') this.zooms = [];
    // A range of bars goes past the entries at its ends: the span zoomed
    // into runs from its first entry to its last, never ahead of the log.
    const within = (/** @type {[number, number]} */ range) => spanWithin(told.orders, ...range) ?? range;
    const [a, b] = zoomIn && this.range ? within(this.range) : how === 'out' && this.zooms.length > 0 ?
      /** @type {[number, number]} */ (this.zooms.pop()) : told.span;
    this.spanShown = [a, b];
    store.update({overview: {...overview, buckets: buckets(told.orders, a, b), zoomedIn: this.zooms.length,
      chosen: zoomIn ? null : overview.chosen}});
    if (zoomIn) {
      this.range = null;
      this.anchor = null;
    }
    draw();
  }

  /**
   * Shows section `section` (from 1) at its line `line`.
   * @param {number} section
   * @param {number} line
   */
  goLine(section, line) {
    return this.w.selection.selectLine(section - 1, line);
  }

  /**
   * Shows section `section` (from 1) at the line that starts at `offset`,
   * its line `line` when known (0 when not).
   * @param {number} section
   * @param {number} offset
   * @param {number} [line]
   */
  async go(section, offset, line = 0) {
    if (line > 0) await this.w.selection.selectLine(section - 1, line, offset);
    else if (await this.w.selection.select(section - 1)) await this.w.view.reveal(offset);
  }
}
