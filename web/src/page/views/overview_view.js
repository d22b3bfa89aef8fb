// @ts-check
// The overview of file A, its one owner: what the router is (the facts),
// how many sections and entries of each severity, the timeline of the
// entries, and the latest critical and error entries. Each fact and entry
// is a link to its line in its section. Drawn from the store; file text only
// through appendSafe.
import {appendSafe, element} from '../dom/dom.js';
import {count} from '../dom/format.js';
import {SEVERITIES} from '../../shared/protocol.js';
import {timeText} from '../story/story.js';
import {drawFindings} from './findings_view.js';

/**
 * @typedef {import('../story/story.js').Summary} Summary
 * @typedef {import('../story/story.js').Row} Row
 * @typedef {import('../story/timeline.js').Buckets} Buckets
 * @typedef {{state: 'none'} | {state: 'reading'} | {state: 'failed', message: string}
 *   | {state: 'told', summary: Summary, offsets: Record<string, number>,
 *      others: Record<string, import('../story/story.js').OtherValue[]>, clockSection: number, latest: Row[],
 *      buckets: Buckets | null, chosen: [number, number] | null, zoomedIn?: number,
 *      findings?: import('../../shared/story_types.js').FindingFound[] | string | null}} Overview
 *   `offsets` where each fact's line starts, `others` what else the file
 *   says a fact is, `clockSection` the section the clock was read from (0
 *   for none); `findings` null while they are read, and why they could not
 *   be when they could not; `chosen` the timeline's range
 *   chosen, in seconds
 */

// The facts shown, in this order, each with its label: one key, or two
// shown as "first of second".
const FACTS = /** @type {const} */ ([
  ['Identity', 'identity'], ['Version', 'version'], ['Board', 'board-name'], ['Model', 'model'], ['Serial number', 'serial-number'],
  ['Uptime', 'uptime'], ['CPU', 'cpu'], ['CPU count', 'cpu-count'], ['CPU load', 'cpu-load'],
  ['Architecture', 'architecture-name'], ['Free memory', 'free-memory'], ['Total memory', 'total-memory'],
  ['Free disk', 'free-hdd-space'], ['Total disk', 'total-hdd-space'], ['Firmware', 'current-firmware'],
  ['Software ID', 'software-id'], ['System ID', 'system-id'],
]);

// What the router is, in one line above the rest: each part a fact (the
// first of its keys the file gives), with the word before its value, if
// any. The clock comes after them.
const ROUTER = /** @type {[string[], string][]} */ ([
  [['identity'], ''], [['model', 'board-name'], ''], [['version'], 'RouterOS '], [['serial-number'], 'serial '],
  [['uptime'], 'up '],
]);

// A mark for each severity, so that colour is not all that tells them apart.
export const SEVERITY_MARK = Object.freeze({critical: '‼', error: '✖', warning: '▲', info: '●', debug: '○',
  other: '·'});

/**
 * @param {HTMLElement} parent
 * @param {string} tag
 * @param {string} [className]
 */
function add(parent, tag, className) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  parent.append(el);
  return el;
}

/**
 * A link to line `line` (starting at `offset`; 0 when not known) of section
 * `section`.
 * @param {HTMLElement} parent
 * @param {number} section
 * @param {number} offset
 * @param {number} line
 * @param {string} label for screen readers
 */
function link(parent, section, offset, line, label) {
  const a = /** @type {HTMLButtonElement} */ (add(parent, 'button', 'jump'));
  a.type = 'button';
  a.dataset.section = String(section);
  a.dataset.offset = String(offset);
  a.dataset.line = String(line);
  a.title = label;
  return a;
}

/**
 * Whether overview `b` is `a` but for its findings.
 * @param {unknown} a
 * @param {Overview} b
 */
function onlyFindingsChanged(a, b) {
  if (typeof a !== 'object' || a === null || b.state !== 'told') return false;
  const was = /** @type {Record<string, unknown>} */ (a);
  const now = /** @type {Record<string, unknown>} */ (b);
  const keys = new Set([...Object.keys(was), ...Object.keys(now)]);
  keys.delete('findings');
  return [...keys].every((k) => was[k] === now[k]);
}

export class OverviewView {
  /**
   * @param {import('../store.js').Store} store
   * @param {import('../sections/model.js').Model} model file A
   */
  constructor(store, model) {
    this.store = store;
    this.model = model;
    this.el = element('overview');
    /** @type {unknown} */
    this.drawn = null;
  }

  draw() {
    const overview = this.store.state.overview;
    if (overview === this.drawn) return;
    const before = this.drawn;
    this.drawn = overview;
    // The findings come after the rest: only they are drawn again, so that
    // a link clicked meanwhile is still there to take the click.
    const box = this.el.querySelector('.findings');
    if (box && onlyFindingsChanged(before, overview) && overview.state === 'told') {
      const again = document.createElement('div');
      drawFindings(again, overview.findings ?? null, this.model);
      box.replaceWith(...again.childNodes);
      return;
    }
    // A bar of the timeline that had the focus keeps it in the new drawing.
    const focused = document.activeElement instanceof HTMLElement && this.el.contains(document.activeElement) ?
      document.activeElement.dataset.from ?? document.activeElement.id : null;
    this.el.replaceChildren();
    try {
      this.drawAll(overview);
    } finally {
      if (focused) {
        const again = [...this.el.querySelectorAll('button')].find((b) =>
          b.dataset.from === focused || (b.id !== '' && b.id === focused));
        if (again instanceof HTMLElement) {
          for (const bar of this.el.querySelectorAll('.tl-bar')) /** @type {HTMLElement} */ (bar).tabIndex = -1;
          again.tabIndex = 0;
          again.focus();
        }
      }
    }
  }

  /** @param {Overview} overview */
  drawAll(overview) {
    const heading = add(this.el, 'h2');
    heading.textContent = 'Overview';
    if (overview.state === 'told') this.drawRouter(overview.summary, overview.offsets, overview.clockSection);
    const counts = add(this.el, 'p', 'overview-counts');
    counts.textContent = count(this.model.sections.length, 'section') + ', ' + this.model.failed.toLocaleString() +
      ' failed.';
    if (overview.state === 'reading' || overview.state === 'none') {
      add(this.el, 'p').textContent = 'Reading the log entries and the facts…';
      return;
    }
    if (overview.state === 'failed') {
      const p = add(this.el, 'p', 'error');
      p.textContent = 'The story of this file could not be read: ' + overview.message;
      return;
    }
    const {summary, offsets, others, clockSection, latest, buckets} = overview;
    drawFindings(this.el, overview.findings ?? null, this.model);
    this.drawFacts(summary, offsets, others, clockSection);
    const entries = add(this.el, 'p', 'overview-counts overview-entries');
    entries.textContent = (summary.entries === 1 ? '1 log entry' : summary.entries.toLocaleString() + ' log entries') +
      (summary.entries > 0 ? ': ' + SEVERITIES.filter((s) => summary.severities[s] > 0)
          .map((s) => summary.severities[s].toLocaleString() + ' ' + s).join(', ') : '') +
      (summary.firstSet && summary.last ? ', from ' + summary.firstSet.replace('T', ' ') + ' to ' +
        summary.last.replace('T', ' ') : '') + '.';
    // What the span leaves out, and why.
    const plural = (/** @type {number} */ n) => n === 1 ? '1 entry' : n.toLocaleString() + ' entries';
    if (summary.untimed > 0) {
      add(this.el, 'p', 'overview-untimed').textContent = plural(summary.untimed) +
        (summary.untimed === 1 ? ' has no time: its line leaves out the date, and ' :
          ' have no time: their lines leave out the date, and ') +
        (summary.clock ? 'the clock could not date ' : 'the file has no clock to date ') +
        (summary.untimed === 1 ? 'it by. The log lists it last.' : 'them by. The log lists them last.');
    }
    if (summary.beforeClock > 0) {
      const p = add(this.el, 'p', 'overview-before-clock');
      p.append(plural(summary.beforeClock) + ' from before the router\'s clock was set, left out of the ' +
        'timeline\'s span. ');
      const show = /** @type {HTMLButtonElement} */ (add(p, 'button'));
      show.type = 'button';
      show.id = 'overview-before-clock';
      show.textContent = 'Show them in the log';
    }
    if (buckets) this.drawTimeline(summary, buckets, overview.chosen, overview.zoomedIn ?? 0);
    const h = add(this.el, 'h3');
    h.textContent = 'Latest critical and error entries';
    if (latest.length === 0) {
      add(this.el, 'p').textContent = 'None.';
      return;
    }
    const list = add(this.el, 'ol', 'latest');
    for (const e of latest) {
      const item = add(list, 'li', 'entry ' + e.severity);
      const a = link(item, e.section, e.offset, e.line, 'Section ' + e.section + ', line ' + e.line);
      add(a, 'span', 'sev').textContent = SEVERITY_MARK[/** @type {keyof typeof SEVERITY_MARK} */ (e.severity)] +
        ' ' + e.severity;
      add(a, 'span', 'when').textContent = (e.time ?? e.written).replace('T', ' ');
      appendSafe(add(a, 'span', 'topics'), e.topics.join(','));
      appendSafe(add(a, 'span', 'message'), e.message.split('\n')[0]);
    }
    const errors = summary.severities.critical + summary.severities.error;
    const all = /** @type {HTMLButtonElement} */ (add(this.el, 'button', 'overview-all-errors'));
    all.type = 'button';
    all.id = 'overview-all-errors';
    all.textContent = 'All ' + errors.toLocaleString() + ' critical and error entries in the log';
  }

  /**
   * What the router is, in one line: its identity, model, version, serial
   * number, uptime and clock, those the file gives, each a link to its line
   * (the clock's to its section); no line when it gives none.
   * @param {Summary} summary
   * @param {Record<string, number>} offsets
   * @param {number} clockSection where the clock was read (0 for nowhere)
   */
  drawRouter(summary, offsets, clockSection) {
    /** @type {{key: string, word: string, value: string, section: number, offset: number, line: number}[]} */
    const parts = [];
    for (const [keys, word] of ROUTER) {
      const key = keys.find((k) => summary.facts[k]);
      if (!key) continue;
      const fact = summary.facts[key];
      const known = offsets[key] !== undefined;
      parts.push({key, word, value: fact.value, section: fact.section, offset: offsets[key] ?? 0,
        line: known ? fact.line : 0});
    }
    if (summary.clock && clockSection > 0) {
      parts.push({key: 'clock', word: 'clock ', value: summary.clock.replace('T', ' '), section: clockSection,
        offset: 0, line: 0});
    }
    if (parts.length === 0) return;
    const p = add(this.el, 'p', 'overview-router');
    parts.forEach(({key, word, value, section, offset, line}, k) => {
      // The mark between two parts ends the line before a break, never
      // starts the next.
      if (k > 0) {
        const sep = add(p, 'span', 'router-sep');
        sep.textContent = '\u00A0\u00B7 ';
        sep.setAttribute('aria-hidden', 'true');
      }
      const a = link(p, section, offset, line, 'Section ' + section + (line > 0 ? ', line ' + line : ''));
      a.classList.add('router-part');
      a.dataset.fact = key;
      if (word !== '') add(a, 'span', 'router-word').textContent = word;
      appendSafe(add(a, 'span', 'router-value'), value);
    });
  }

  /**
   * @param {Summary} summary
   * @param {Record<string, number>} offsets
   * @param {Record<string, import('../story/story.js').OtherValue[]>} others
   * @param {number} clockSection where the clock was read (0 for nowhere)
   */
  drawFacts(summary, offsets, others, clockSection) {
    const list = add(this.el, 'dl', 'facts');
    let shown = 0;
    for (const [label, key] of FACTS) {
      const fact = summary.facts[key];
      if (!fact) continue;
      shown++;
      add(list, 'dt').textContent = label;
      const dd = add(list, 'dd');
      const known = offsets[key] !== undefined;
      const a = link(dd, fact.section, offsets[key] ?? 0, known ? fact.line : 0,
          'Section ' + fact.section + ', line ' + fact.line);
      appendSafe(a, fact.value);
      // A fact the file gives other values: each one, a link to its line.
      const more = others[key] ?? [];
      if (more.length > 0) {
        const also = add(dd, 'span', 'fact-others');
        also.append(' \u26A0 the file also says ');
        more.forEach((o, i) => {
          if (i > 0) also.append(', ');
          appendSafe(link(also, o.section, o.offset, o.line, 'Section ' + o.section + ', line ' + o.line), o.value);
        });
      }
    }
    if (summary.clock || summary.entries > 0) {
      add(list, 'dt').textContent = 'Clock';
      const dd = add(list, 'dd');
      if (summary.clock && clockSection > 0) {
        link(dd, clockSection, 0, 0, 'Section ' + clockSection).textContent = summary.clock.replace('T', ' ');
      } else {
        dd.textContent = summary.clock ? summary.clock.replace('T', ' ') :
          'none in this file (no clock print, and no export header)';
      }
      if (summary.clock) shown++;
    }
    if (shown === 0) add(this.el, 'p').textContent = 'No facts about the router were found.';
  }

  /**
   * Labels under the bars, as many as fit in `width` pixels: a bar's date
   * in buckets of days, its date and hour in buckets of hours, its time in
   * buckets of minutes (with the date under the first).
   * @param {HTMLElement} figure
   * @param {Buckets} buckets
   * @param {number} width
   */
  drawAxis(figure, buckets, width) {
    const axis = add(figure, 'div', 'tl-axis');
    axis.setAttribute('aria-hidden', 'true');
    const n = buckets.counts[0].length;
    const labels = Math.max(2, Math.min(6, Math.floor(width / 120), n));
    for (let k = 0; k < labels; k++) {
      const b = labels === 1 ? 0 : Math.round(k * (n - 1) / (labels - 1));
      const text = timeText(buckets.start + b * buckets.size) ?? '';
      const label = add(axis, 'span', k === 0 ? 'first' : k === labels - 1 ? 'last' : '');
      label.style.left = (100 * (b + 0.5) / n) + '%';
      label.textContent = buckets.unit === 'day' ? text.slice(0, 10) :
        buckets.unit === 'hour' ? (k === 0 ? text.slice(0, 10) + ' ' : text.slice(5, 10) + ' ') + text.slice(11, 16) :
        (k === 0 ? text.slice(0, 10) + ' ' : '') + text.slice(11, 16);
      if (n === 1) break;
    }
  }

  /**
   * A stacked bar for each bucket, with a legend and the same in words.
   * @param {Summary} summary
   * @param {Buckets} buckets
   * @param {[number, number] | null} chosen
   * @param {number} zoomedIn how many zooms in the timeline is
   */
  drawTimeline(summary, buckets, chosen, zoomedIn) {
    const figure = add(this.el, 'figure', 'timeline');
    const tools = add(figure, 'div', 'tl-tools');
    tools.append('Choose a bar, and a second one with Shift for a range: ');
    for (const [id, text, title, needs] of [
      ['tl-show', 'Show in the log', 'The entries of the range chosen, in the log', true],
      ['tl-zoom-in', 'Zoom in', 'The range chosen across the timeline', true],
      ['tl-zoom-back', 'Zoom out', 'The span shown before the last zoom in', false],
      ['tl-zoom-out', 'Whole span', 'Every entry\'s time again', false]]) {
      const b = /** @type {HTMLButtonElement} */ (add(tools, 'button'));
      b.type = 'button';
      b.id = String(id);
      b.textContent = String(text);
      b.title = String(title);
      b.disabled = (Boolean(needs) && !chosen) || (id !== 'tl-zoom-in' && id !== 'tl-show' && zoomedIn === 0);
    }
    const chart = add(figure, 'div', 'tl-bars');
    chart.setAttribute('role', 'group');
    chart.setAttribute('aria-label', 'The entries over time; the arrow keys move between the bars');
    const n = buckets.counts[0].length;
    for (let b = 0; b < n; b++) {
      const bar = /** @type {HTMLButtonElement} */ (add(chart, 'button', 'tl-bar'));
      bar.type = 'button';
      bar.tabIndex = b === 0 ? 0 : -1;
      const from = buckets.start + b * buckets.size;
      bar.dataset.from = String(from);
      bar.dataset.to = String(from + buckets.size - 1);
      let total = 0;
      for (let s = 0; s < SEVERITIES.length; s++) total += buckets.counts[s][b];
      bar.title = timeText(from)?.replace('T', ' ') + ': ' + (total === 1 ? '1 entry' : total.toLocaleString() +
        ' entries');
      bar.setAttribute('aria-label', bar.title);
      const inRange = chosen !== null && from <= chosen[1] && from + buckets.size - 1 >= chosen[0];
      if (inRange) bar.classList.add('chosen');
      bar.setAttribute('aria-pressed', String(inRange));
      for (let s = 0; s < SEVERITIES.length; s++) {
        const c = buckets.counts[s][b];
        if (c === 0) continue;
        const part = add(bar, 'div', 'tl-part ' + SEVERITIES[s]);
        part.style.height = (100 * c / Math.max(1, buckets.most)) + '%';
      }
    }
    this.drawAxis(figure, buckets, chart.clientWidth);
    if (chosen) {
      let total = 0;
      for (let b = 0; b < n; b++) {
        const from = buckets.start + b * buckets.size;
        if (from > chosen[1] || from + buckets.size - 1 < chosen[0]) continue;
        for (let s = 0; s < SEVERITIES.length; s++) total += buckets.counts[s][b];
      }
      add(figure, 'p', 'tl-chosen').textContent = 'Chosen: ' + (total === 1 ? '1 entry' : total.toLocaleString() +
        ' entries') + ', from ' + timeText(chosen[0])?.replace('T', ' ') + ' to ' +
        timeText(chosen[1])?.replace('T', ' ') + '.';
    }
    const caption = add(figure, 'figcaption');
    const legend = add(caption, 'span', 'legend');
    for (const s of SEVERITIES) {
      if (summary.severities[s] === 0) continue;
      const key = add(legend, 'span', 'key ' + s);
      key.textContent = SEVERITY_MARK[/** @type {keyof typeof SEVERITY_MARK} */ (s)] + ' ' + s;
    }
    const words = add(caption, 'span', 'visually-hidden');
    words.textContent = 'The entries over time, in buckets of ' + (buckets.size / (buckets.unit === 'minute' ? 60 :
      buckets.unit === 'hour' ? 3600 : 86400)) + ' ' + buckets.unit + (buckets.size === 60 || buckets.size === 3600 ||
      buckets.size === 86400 ? '' : 's') + ', most ' + buckets.most.toLocaleString() + ' in one.';
  }
}
