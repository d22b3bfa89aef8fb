// @ts-check
// The log grouped by message, its one owner: a row for each shape of
// message among the entries that pass the filters, with how many entries
// say it, their severities, and when the first and the last was written;
// the most said first. Only the rows in sight are drawn. The arrows choose
// a row; Enter, or a double click, shows its entries in the log.
import {appendSafe, element, takeKeys} from '../dom/dom.js';
import {drawCoalesced, gridRow, listKey, markChosen, rowsInSight} from './lazy_rows.js';
import {bringIntoSight} from './log_text.js';
import {SEVERITY_MARK} from './overview_view.js';
import {SEVERITIES} from '../../shared/protocol.js';
import {groupCount, shapeOf} from '../../shared/message_groups.js';
import {timeText} from '../story/story.js';

/**
 * @typedef {import('../../shared/message_groups.js').Groups} Groups
 * @typedef {{groups: Groups, current: number} & import('./lazy_rows.js').Drawing} Shown
 */

export class GroupsView {
  /**
   * @param {{open: (shape: string) => void}} wiring `open` shows the
   *   entries of a shape in the log
   */
  constructor(wiring) {
    this.w = wiring;
    this.scroller = element('groups-scroll');
    this.spacer = element('groups-spacer');
    this.rows = element('groups-rows');
    // The group chosen, whole, below the rows (as the log's entry chosen),
    // and why a key did nothing, beside the log's count.
    this.whole = element('log-entry');
    this.said = element('log-said');
    /** @type {Shown | null} */
    this.shown = null;
    this.scroller.addEventListener('scroll', () => this.draw());
    this.scroller.addEventListener('keydown', (event) => this.key(event));
    this.rows.addEventListener('click', (event) => {
      const at = this.rowAt(event);
      if (at >= 0) this.choose(at);
    });
    this.rows.addEventListener('dblclick', (event) => {
      const at = this.rowAt(event);
      if (at >= 0) this.open(at);
    });
  }

  /**
   * Shows `groups`, from the top, with none chosen.
   * @param {Groups} groups
   */
  show(groups) {
    this.shown = {groups, current: -1, drawing: false, again: false, drawn: Promise.resolve()};
    this.scroller.scrollTop = 0;
    return this.draw();
  }

  clear() {
    this.shown = null;
    this.rows.replaceChildren();
    this.markChosen();
    this.spacer.style.height = '0px';
  }

  // How many messages and entries are shown, as the log's count says it.
  counted() {
    const groups = this.shown?.groups;
    if (!groups) return '';
    const n = groupCount(groups);
    const entries = groups.counts.reduce((sum, c) => sum + c, 0);
    return (n === 1 ? '1 message' : n.toLocaleString() + ' messages') + ' in ' +
      (entries === 1 ? '1 entry' : entries.toLocaleString() + ' entries');
  }

  draw() {
    const shown = this.shown;
    if (!shown) return Promise.resolve();
    return drawCoalesced(shown, async () => this.drawOnce(shown), () => this.shown === shown, () => {});
  }

  /** @param {Shown} shown */
  drawOnce(shown) {
    const {groups} = shown;
    const total = groupCount(groups);
    const {first, count, top} = rowsInSight(this.scroller, this.spacer, total);
    const fragment = document.createDocumentFragment();
    for (let at = first; at < Math.min(total, first + count); at++) {
      const bits = groups.severities[at];
      const present = SEVERITIES.filter((_, s) => (bits & (1 << s)) !== 0);
      const {row, cell} = gridRow('group-row ' + (present[0] ?? 'other') + (at === shown.current ? ' current' : ''),
          'group-row-', at);
      cell('count', groups.counts[at].toLocaleString()).title = groups.counts[at] === 1 ? '1 entry' :
        groups.counts[at].toLocaleString() + ' entries';
      const marks = cell('sev', present.map((s) => SEVERITY_MARK[/** @type {keyof typeof SEVERITY_MARK} */ (s)])
          .join(''));
      marks.title = present.join(', ');
      const when = spanText(groups.first[at], groups.last[at]);
      cell('when', when);
      row.title = groups.counts[at].toLocaleString() + (groups.counts[at] === 1 ? ' entry, ' : ' entries, ') + when;
      const message = cell('message', '');
      drawShape(message, shapeOf(groups, at));
      fragment.append(row);
    }
    this.rows.style.transform = 'translateY(' + top + 'px)';
    this.rows.replaceChildren(fragment);
    this.scroller.setAttribute('aria-rowcount', String(total));
    this.markChosen();
    this.drawChosen();
  }

  // Marks the row chosen, selected and the active descendant of the rows,
  // which keep the focus; gives it, or null when it is not drawn.
  markChosen() {
    return markChosen(this.scroller, this.rows, this.shown?.current ?? -1);
  }

  // The group chosen, whole: its count, severities and span, then its
  // message as it is said, each line on a line of its own.
  drawChosen() {
    const shown = this.shown;
    const at = shown ? shown.current : -1;
    this.whole.hidden = !shown || at < 0;
    this.whole.replaceChildren();
    if (!shown || at < 0) return;
    const {groups} = shown;
    const bits = groups.severities[at];
    const place = document.createElement('div');
    place.className = 'place';
    place.textContent = (groups.counts[at] === 1 ? '1 entry' : groups.counts[at].toLocaleString() + ' entries') +
      ' \u00B7 ' + SEVERITIES.filter((_, s) => (bits & (1 << s)) !== 0).join(', ') + ' \u00B7 ' +
      spanText(groups.first[at], groups.last[at]);
    const text = document.createElement('div');
    shapeOf(groups, at).split('\n').forEach((line, i) => {
      if (i > 0) text.append('\n');
      drawShape(text, line);
    });
    this.whole.append(place, text);
  }

  /**
   * Marks group `at` as chosen and scrolls it into sight, whole, above the
   * group shown below the rows.
   * @param {number} at
   */
  async choose(at) {
    const shown = this.shown;
    if (!shown) return;
    const total = groupCount(shown.groups);
    if (total === 0) return;
    const current = Math.max(0, Math.min(total - 1, at));
    shown.current = current;
    this.said.textContent = '';
    if (bringIntoSight(this.scroller, current, total)) {
      await this.draw();
    } else if (!this.markChosen()) {
      await this.draw();
    } else {
      // In sight: the rows stay, so that a double click lands on the row
      // that its first click chose.
      this.drawChosen();
    }
    // The group drawn below the rows takes its height from theirs: the row
    // chosen may now be under it.
    if (this.shown === shown && shown.current === current && bringIntoSight(this.scroller, current, total)) {
      await this.draw();
    }
  }

  /**
   * Shows the entries of group `at` in the log.
   * @param {number} at
   */
  open(at) {
    const shown = this.shown;
    if (!shown || at < 0 || at >= groupCount(shown.groups)) return;
    shown.current = at;
    this.w.open(shapeOf(shown.groups, at));
  }

  // The group chosen, or -1.
  chosen() {
    return this.shown?.current ?? -1;
  }

  // The keys act on the groups from now on.
  focus() {
    takeKeys(this.scroller);
  }

  /**
   * The group whose row an event is on, or -1.
   * @param {Event} event
   */
  rowAt(event) {
    const row = event.target instanceof Element ? event.target.closest('.group-row') : null;
    return row instanceof HTMLElement ? Number(row.dataset.at) : -1;
  }

  /** @param {KeyboardEvent} event */
  key(event) {
    const shown = this.shown;
    if (!shown || event.ctrlKey || event.metaKey || event.altKey) return;
    const total = groupCount(shown.groups);
    // At the last (or first) group a key that goes on stays, and says so.
    listKey(event, this.scroller, {current: shown.current, total,
      choose: (at) => this.choose(at), open: (at) => this.open(at),
      stays: (later) => (this.said.textContent = total === 1 ? 'No other message' :
        later ? 'No message below this one' : 'No message above this one')});
  }
}

/**
 * When a group's entries were written: from the first to the last, one
 * time when they are one, or none.
 * @param {number} first
 * @param {number} last
 */
function spanText(first, last) {
  const from = timeText(first);
  const to = timeText(last);
  if (from === null || to === null) return 'no time';
  return from === to ? from.replace('T', ' ') : from.replace('T', ' ') + ' \u2013 ' + to.replace('T', ' ');
}

/**
 * Draws a shape into `parent`, each "*" (what varies) marked as such.
 * @param {HTMLElement} parent
 * @param {string} shape
 */
function drawShape(parent, shape) {
  shape.split('\n').forEach((line, i) => {
    if (i > 0) {
      const nl = document.createElement('span');
      nl.className = 'nl';
      nl.textContent = ' \u23CE ';
      parent.append(nl);
    }
    line.split('*').forEach((part, j) => {
      if (j > 0) {
        const v = document.createElement('span');
        v.className = 'var';
        v.textContent = '*';
        v.title = 'What varies from entry to entry';
        parent.append(v);
      }
      appendSafe(parent, part);
    });
  });
}
