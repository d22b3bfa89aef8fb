// @ts-check
// What changed between a pair's records, above its line diff: each record
// added, removed or changed by what names it, and for a changed one each
// field's old and new value, and where it stands in A and in B, each place
// a link to that line of that side. Drawn when the engine has said.
import {appendSafe, element} from '../dom/dom.js';

// The changes drawn at most; the rest are counted.
const SHOWN = 500;

/**
 * A link to line `line` (from 1) of the row's section in file `side`.
 * @param {'a' | 'b'} side
 * @param {number} line
 */
function lineLink(side, line) {
  const which = side.toUpperCase();
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'jump-line';
  b.dataset.side = side;
  b.dataset.line = String(line);
  b.title = 'Show line ' + line + ' of ' + which;
  b.textContent = which + ' line ' + line;
  return b;
}

export class RecordChangesView {
  constructor() {
    this.el = element('record-changes');
  }

  clear() {
    this.el.hidden = true;
    this.el.replaceChildren();
  }

  /** @param {import('../../shared/record_types.js').RecordChanges} found */
  show(found) {
    const {changes} = found;
    this.clear();
    if (changes.length === 0) return;
    const counts = {added: 0, removed: 0, changed: 0};
    for (const c of changes) counts[c.kind]++;
    const details = document.createElement('details');
    details.open = changes.length <= 20;
    const summary = document.createElement('summary');
    summary.textContent = 'By record: ' + counts.added.toLocaleString() + ' added, ' +
      counts.removed.toLocaleString() + ' removed, ' + counts.changed.toLocaleString() + ' changed';
    details.append(summary);
    const list = document.createElement('ul');
    for (const c of changes.slice(0, SHOWN)) {
      const li = document.createElement('li');
      li.className = c.kind;
      appendSafe(li, c.kind + ' ' + c.identity);
      const at = document.createElement('span');
      at.className = 'where';
      const places = /** @type {['a' | 'b', number][]} */ ([]);
      if (c.kind !== 'added') places.push(['a', c.lineBefore]);
      if (c.kind !== 'removed') places.push(['b', c.lineAfter]);
      at.append(' (');
      places.forEach(([side, line], k) => {
        if (k > 0) at.append(', ');
        at.append(lineLink(side, line));
      });
      at.append(')');
      li.append(at);
      for (const f of c.fields) {
        const field = document.createElement('div');
        field.className = 'field';
        const shown = (/** @type {string | null} */ v) => (v === null ? '(none)' : JSON.stringify(v));
        appendSafe(field, f.key + ': ' + shown(f.before) + ' \u2192 ' + shown(f.after));
        li.append(field);
      }
      list.append(li);
    }
    if (changes.length > SHOWN) {
      const li = document.createElement('li');
      li.textContent = 'and ' + (changes.length - SHOWN).toLocaleString() + ' more, in Save diff';
      list.append(li);
    }
    details.append(list);
    this.el.append(details);
    this.el.hidden = false;
  }
}
