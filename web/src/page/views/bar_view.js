// @ts-check
// The top bar and the counts: the file, the progress of its decoding, what
// can be saved, and the search's status.
import {appendSafe, button, element, input} from '../dom/dom.js';
import {count, humanSize} from '../dom/format.js';

/**
 * @typedef {import('../sections/model.js').Model} Model
 * @typedef {import('../search/search.js').Search} Search
 */

export class BarView {
  /**
   * @param {Model} model
   * @param {{a: {search: Search}, b: {search: Search}}} files
   * @param {import('../store.js').Store} store
   */
  constructor(model, files, store) {
    this.model = model;
    this.files = files;
    this.store = store;
    this.fileName = element('file-name');
    this.progress = /** @type {HTMLProgressElement} */ (element('progress'));
    this.progressText = element('progress-text');
    this.cancel = button('cancel');
    this.saveReport = button('save-report');
    this.saveRedacted = button('save-redacted');
    this.compareFile = input('compare-file');
    this.counts = element('counts');
    this.overview = button('show-overview');
    this.log = button('show-log');
    this.status = element('search-status');
    this.prev = button('search-prev');
    this.next = button('search-next');
    /** @type {string | null} */
    this.drawnName = null;
  }

  // The search whose status the bar shows: the store's.
  get search() {
    return this.files[this.store.state.searchIn].search;
  }

  draw() {
    const model = this.model;
    const loading = model.state === 'loading';
    if (this.drawnName !== model.fileName) {
      this.drawnName = model.fileName;
      this.fileName.replaceChildren();
      appendSafe(this.fileName, model.fileName);
    }
    this.progress.hidden = !loading;
    this.cancel.hidden = !loading;
    this.saveReport.disabled = model.state !== 'done' || model.sections.length === 0;
    // The copy is made of the file itself, whatever its decoding here.
    this.saveRedacted.disabled = model.state === 'empty';
    this.compareFile.disabled = model.state === 'empty' || loading;
    this.overview.disabled = model.state !== 'done';
    this.log.disabled = model.state !== 'done';
    this.compareFile.parentElement?.classList.toggle('disabled', this.compareFile.disabled);
    this.progress.max = Math.max(1, model.total);
    this.progress.value = model.read;
    this.progress.setAttribute('aria-valuemin', '0');
    this.progress.setAttribute('aria-valuemax', String(model.total));
    this.progress.setAttribute('aria-valuenow', String(model.read));
    this.progressText.textContent = loading ?
      humanSize(model.read) + ' of ' + humanSize(model.total) : '';
    this.counts.textContent = model.state === 'empty' ? 'No file open' :
      count(model.sections.length, 'section') + ', ' + model.failed.toLocaleString() + ' failed' +
        (loading ? ' so far' : '');
    // A file opened has forgotten the last one's hits: they are not shown
    // as its own while it loads.
    this.drawSearch();
  }

  drawSearch() {
    const search = this.search;
    const n = search.total;
    if (!search.pattern) {
      this.status.textContent = '';
    } else if (search.failure !== null) {
      this.status.textContent = 'The search could not be done: ' + search.failure;
    } else {
      let t;
      if (n === 0) {
        t = search.running ? 'Searching' : 'No hits';
      } else {
        t = (search.current >= 0 ? (search.current + 1).toLocaleString() + ' of ' : '') +
          count(n, 'hit');
        if (!search.running) t += ' in ' + count(search.sectionsWithHits(), 'section');
      }
      if (search.running) t += '…';
      if (search.skipped > 0) {
        t += '; ' + count(search.skipped, 'section') + ' not searched (not held)';
      }
      this.status.textContent = t;
    }
    this.prev.disabled = search.total === 0 || search.running || search.failure !== null;
    this.next.disabled = search.total === 0 || search.running || search.failure !== null;
  }
}
