// @ts-check
// The outline of an export shown, its one owner: each menu path with the
// number of lines under it, a jump to its line. Drawn from the store.
import {appendSafe, element} from '../dom/dom.js';

// The menus drawn at most: an export that names more (a real one names a
// few hundred) would cost the page more to draw than they help.
const SHOWN = 1000;

export class OutlineView {
  /** @param {import('../store.js').Store} store */
  constructor(store) {
    this.store = store;
    this.el = element('outline');
    /** @type {unknown} */
    this.drawn = null;
  }

  draw() {
    const {outline, shown, pane} = this.store.state;
    const items = outline && outline.section === shown && pane.kind === 'content' ? outline.items : [];
    this.el.hidden = items.length === 0;
    if (items === this.drawn) return;
    this.drawn = items;
    this.el.replaceChildren();
    for (const item of items.slice(0, SHOWN)) {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'jump';
      b.dataset.offset = String(item.offset);
      b.title = 'Line ' + item.line.toLocaleString();
      appendSafe(b, item.path);
      const n = document.createElement('span');
      n.className = 'lines';
      n.textContent = item.lines.toLocaleString();
      n.setAttribute('aria-label', item.lines === 1 ? '1 line' : item.lines + ' lines');
      b.append(n);
      this.el.append(b);
    }
    if (items.length > SHOWN) {
      const more = document.createElement('span');
      more.className = 'lines';
      more.textContent = 'and ' + (items.length - SHOWN).toLocaleString() + ' more in the text';
      this.el.append(more);
    }
  }
}
