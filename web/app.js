// The page: opens a file, feeds it to the decoding worker in pieces, and
// draws what the worker reports. It knows nothing of the file format: the
// engine frames and decodes, and even the texts of the report (the header
// lines, the error lines) come from it, so the page only moves bytes.
'use strict';
(() => {
  // The worker's source: the engine's module factory, then worker.js.
  const WORKER_SOURCE = '@WORKER_SOURCE@';
  // Bytes per read of the file. Each read costs a few milliseconds whatever
  // its size, so large pieces read fastest. Four are in flight at a time, so
  // that the worker never waits for the next one to be read.
  const PIECE_SIZE = 8 << 20;
  const IN_FLIGHT = 4;
  const OPTION_HEIGHT = 40;
  const ROW_HEIGHT = 18;
  // Browsers cap an element's height (Firefox near 17.9 million pixels);
  // taller content is scrolled in proportion.
  const MAX_SCROLL_HEIGHT = 8e6;
  // Long lines are drawn in slices of this many bytes, so that one line of
  // many megabytes is many rows, each cheap to draw.
  const SLICE_BYTES = 4096;
  // Content is held in the page up to these sizes; a section past either is
  // listed with its size, and its content, checked by the engine, is dropped.
  const HOLD_PER_SECTION = 512 * 2 ** 20;
  const HOLD_IN_ALL = 2 ** 30;
  // At most this many search hits are kept for next and previous; the
  // counts go on past it.
  const HIT_CAP = 100000;
  // The search scans this many bytes between looks at the clock, and gives
  // the page its turn every few milliseconds.
  const SEARCH_STEP = 1 << 20;
  const SEARCH_SLICE_MS = 8;
  const HEX_WIDTH = 16;

  const EVENT_NAME = 1;
  const EVENT_CONTENT = 2;
  const EVENT_END = 3;
  const EVENT_FAILED = 4;
  const EVENT_STOPPED = 5;

  const $ = (id) => document.getElementById(id);
  const utf8 = new TextDecoder('utf-8');  // invalid bytes become U+FFFD
  const workerUrl = URL.createObjectURL(
      new Blob([WORKER_SOURCE], {type: 'text/javascript'}));

  // --- The model ---------------------------------------------------------

  const model = {
    state: 'empty',
    fileName: '',
    total: 0,
    read: 0,
    sections: [],
    blob: null,      // the file, to read again for a section not held
    stop: null,      // {line} when the engine stopped the run
    failure: null,   // the page's own reason when the run could not finish
  };
  let run = null;    // the decoding that runs: {done (Promise), stop()}
  let pending = null;  // the section whose name has come and whose end has not
  let held = 0;        // bytes of content held, all sections together
  let selected = -1;
  let filtered = [];   // indices into model.sections that pass the filter
  let view = null;     // {section, index (RowIndex) or null in hex, rows}
  // The search over every held section's content.
  const search = {
    id: 0,
    query: '',
    pattern: null,     // the query's UTF-8 bytes
    running: false,
    total: 0,          // hits counted
    hits: [],          // kept hits, in file order: [section index, offset]
    current: -1,       // the kept hit shown, or -1
    skipped: 0,        // sections not searched because they are not held
  };

  function text(bytes) {
    return utf8.decode(bytes);
  }

  // The text of a report line, without its line feed.
  function lineText(bytes) {
    const t = text(bytes);
    return t.endsWith('\n') ? t.slice(0, -1) : t;
  }

  function onEvents(events) {
    for (const e of events) {
      if (e.kind === EVENT_NAME) {
        pending = newSection(e.a, e.b);
      } else if (e.kind === EVENT_CONTENT) {
        hold(pending, e.a);
      } else if (e.kind === EVENT_END) {
        pending.size = e.size;
        // The engine hands out no content past the page's limit.
        if (pending.content.length !== e.size && !pending.notHeld) {
          dropContent(pending);
          pending.notHeld = true;
        }
        pending.trailer = e.b;
        model.sections.push(pending);
        pending = null;
      } else if (e.kind === EVENT_FAILED) {
        const s = pending || newSection(null, null);
        s.error = text(e.a);
        s.line = e.b;
        dropContent(s);
        model.sections.push(s);
        pending = null;
      } else if (e.kind === EVENT_STOPPED) {
        model.stop = {line: e.b};
      }
    }
    scheduleDraw();
  }

  function hold(s, piece) {
    if (!s || s.notHeld) return;
    const more = piece.length;
    if (s.content.length + more > HOLD_PER_SECTION || held + more > HOLD_IN_ALL) {
      dropContent(s);
      s.notHeld = true;
      return;
    }
    s.content.push(piece);
    held += more;
  }

  function dropContent(s) {
    held -= s.content.length;
    s.content = new Bytes();
  }

  function newSection(nameBytes, header) {
    return {
      position: model.sections.length + 1,
      nameBytes,
      name: nameBytes === null ? null : text(nameBytes),
      header,
      content: new Bytes(),
      size: null,
      trailer: null,
      error: null,
      line: null,
      notHeld: false,
      hex: null,         // shown as hex: null until decided
      hitCount: 0,
      hitOffsets: [],    // kept hits in this section, ascending
    };
  }

  function cancelRun() {
    if (run) run.stop();
  }

  function reset(name, total) {
    model.state = 'loading';
    model.fileName = name;
    model.total = total;
    model.read = 0;
    model.sections = [];
    model.stop = null;
    model.failure = null;
    pending = null;
    held = 0;
    clearSearchResults();
    saveStatus('');
    selected = -1;
    view = null;
    $('filter').value = '';
  }

  // Runs the engine over `blob` in a worker of its own: reads it in pieces,
  // hands them over in file order, and passes on what comes back.
  //   options: {name, keepAtMost (-1: no limit), only (a position, or 0),
  //             onEvents(events), onFed(bytes)}
  // Returns {done, stop()}: `done` settles with {state: 'done' | 'failed',
  // failure}, and stop() ends the run at once (state 'failed').
  function runEngine(blob, options) {
    const worker = new Worker(workerUrl);
    let next = 0;        // the next offset to read
    const reads = [];    // pieces being read, in file order
    let inWorker = 0;    // pieces sent and not yet framed
    let posting = false;
    let finishSent = false;
    let finished = false;
    let settle;
    const done = new Promise((resolve) => {
      settle = resolve;
    });
    const finish = (state, failure = null) => {
      if (finished) return;
      finished = true;
      worker.terminate();
      settle({state, failure});
    };
    // Reads may finish in any order; the pieces go to the worker in file
    // order, one poster at a time.
    const postInOrder = async () => {
      if (posting) return;
      posting = true;
      while (reads.length > 0 && !finished) {
        let buffer;
        try {
          buffer = await reads[0];
        } catch (error) {
          finish('failed', 'The file could not be read: ' + error.name + '.');
          break;
        }
        reads.shift();
        if (finished) break;
        inWorker++;
        worker.postMessage({type: 'piece', buffer}, [buffer]);
      }
      posting = false;
      if (!finished && !finishSent && next >= blob.size && reads.length === 0 &&
          inWorker === 0) {
        finishSent = true;
        worker.postMessage({type: 'finish'});
      }
    };
    const readMore = () => {
      while (reads.length + inWorker < IN_FLIGHT && next < blob.size) {
        const a = next;
        next = Math.min(blob.size, a + PIECE_SIZE);
        reads.push(blob.slice(a, next).arrayBuffer());
      }
      postInOrder();
    };
    worker.onmessage = (event) => {
      const m = event.data;
      if (finished) return;
      if (m.type === 'events') {
        options.onEvents(m.events);
      } else if (m.type === 'fed') {
        inWorker--;
        if (options.onFed) options.onFed(m.bytes);
        readMore();
      } else if (m.type === 'done') {
        finish('done');
      } else if (m.type === 'error') {
        finish('failed', 'The decoder stopped: ' + m.message + '.');
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      finish('failed', 'The decoder stopped: ' + (event.message || 'error') + '.');
    };
    worker.postMessage({type: 'open', name: options.name, keepAtMost: options.keepAtMost,
      only: options.only || 0});
    readMore();
    return {done, stop: () => finish('failed', 'Cancelled.')};
  }

  // Decodes `data` (a Uint8Array, Blob or File); settles when it is done.
  function open(data) {
    cancelRun();
    const blob = data instanceof Blob ? data : new Blob([data]);
    const name = typeof data.name === 'string' ? data.name : 'supout.rif';
    reset(name, blob.size);
    model.blob = blob;
    const engine = runEngine(blob, {
      name,
      keepAtMost: HOLD_PER_SECTION,
      onEvents,
      onFed: (bytes) => {
        model.read += bytes;
        scheduleDraw();
      },
    });
    const current = {stop: engine.stop};
    run = current;
    current.done = engine.done.then(({state, failure}) => {
      if (run !== current) return;
      run = null;
      model.state = model.stop ? 'failed' : state;
      if (failure) model.failure = failure;
      draw();
      applyPendingLink();
      if ($('search').value !== '') startSearch();
    });
    draw();
    return current.done;
  }

  // Exactly what `rifcat FILE` prints: the engine's texts and the content.
  async function report() {
    if (run) await run.done;
    const parts = [];
    for (const s of model.sections) {
      if (s.notHeld) {
        throw new Error('The report cannot be given: ' + describe(s) +
            ' is larger than the page holds (' + limits() + ').');
      }
      if (s.header) parts.push(s.header);
      if (s.error === null) {
        parts.push(...s.content.pieces);
        parts.push(s.trailer);
      } else {
        parts.push(s.line);
      }
    }
    if (model.stop) parts.push(model.stop.line);
    let total = 0;
    for (const p of parts) total += p.length;
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  function sections() {
    return model.sections.map((s) => ({
      name: s.name,
      size: s.error === null ? s.size : null,
      error: s.error,
    }));
  }

  // --- Drawing -----------------------------------------------------------

  function humanSize(n) {
    if (n < 1024) return n + (n === 1 ? ' byte' : ' bytes');
    const units = ['KiB', 'MiB', 'GiB', 'TiB'];
    let v = n;
    let u = -1;
    do {
      v /= 1024;
      u++;
    } while (v >= 1024 && u < units.length - 1);
    return (v >= 100 ? v.toFixed(0) : v.toFixed(1)) + ' ' + units[u];
  }

  function limits() {
    return humanSize(HOLD_PER_SECTION) + ' for one section, ' +
        humanSize(HOLD_IN_ALL) + ' in all';
  }

  function describe(s) {
    return 'section ' + s.position + ' (' + label(s) + ', ' + humanSize(s.size) + ')';
  }

  function label(s) {
    return s.name === null ? 'Section ' + s.position + ' (no name)' : s.name;
  }

  let drawScheduled = false;
  function scheduleDraw() {
    if (drawScheduled) return;
    drawScheduled = true;
    requestAnimationFrame(() => {
      drawScheduled = false;
      draw();
    });
  }

  function draw() {
    const loading = model.state === 'loading';
    $('file-name').textContent = model.fileName;
    $('progress').hidden = !loading;
    $('cancel').hidden = !loading;
    $('save-report').disabled = model.state !== 'done' || model.sections.length === 0;
    $('progress').max = Math.max(1, model.total);
    $('progress').value = model.read;
    $('progress').setAttribute('aria-valuemin', '0');
    $('progress').setAttribute('aria-valuemax', String(model.total));
    $('progress').setAttribute('aria-valuenow', String(model.read));
    $('progress-text').textContent = loading ?
        humanSize(model.read) + ' of ' + humanSize(model.total) : '';
    const failed = model.sections.filter((s) => s.error !== null).length;
    const n = model.sections.length;
    $('counts').textContent = model.state === 'empty' ? 'No file open' :
        n + (n === 1 ? ' section' : ' sections') + ', ' + failed + ' failed' +
        (loading ? ' so far' : '');
    applyFilter();
    drawList();
    drawNote();
  }

  function applyFilter() {
    const q = $('filter').value.toLowerCase();
    filtered = [];
    model.sections.forEach((s, i) => {
      if (q === '' || label(s).toLowerCase().includes(q)) filtered.push(i);
    });
  }

  function drawList() {
    const list = $('list');
    const rows = $('list-rows');
    $('list-spacer').style.height = filtered.length * OPTION_HEIGHT + 'px';
    const first = Math.max(0, Math.floor(list.scrollTop / OPTION_HEIGHT) - 2);
    const count = Math.ceil(list.clientHeight / OPTION_HEIGHT) + 4;
    rows.style.transform = 'translateY(' + first * OPTION_HEIGHT + 'px)';
    rows.replaceChildren();
    for (let k = first; k < Math.min(filtered.length, first + count); k++) {
      const i = filtered[k];
      const s = model.sections[i];
      const option = document.createElement('div');
      option.className = 'option' + (s.error !== null ? ' failed' : '') +
          (s.name === null ? ' unnamed' : '');
      option.setAttribute('role', 'option');
      option.setAttribute('aria-selected', i === selected ? 'true' : 'false');
      option.setAttribute('aria-posinset', String(k + 1));
      option.setAttribute('aria-setsize', String(filtered.length));
      option.dataset.index = String(i);
      option.id = 'option-' + i;
      const name = document.createElement('div');
      name.className = 'name';
      if (search.pattern && s.hitCount > 0) {
        const hits = document.createElement('span');
        hits.className = 'hits';
        hits.textContent = s.hitCount.toLocaleString('en');
        hits.setAttribute('aria-label', s.hitCount + ' hits');
        name.append(hits);
      }
      name.append(label(s));
      const detail = document.createElement('div');
      detail.className = 'detail';
      detail.textContent = s.error !== null ? lineText(s.line) :
          humanSize(s.size) + (s.notHeld ? ', not held' : '');
      option.append(name, detail);
      rows.append(option);
    }
    if (selected >= 0 && document.getElementById('option-' + selected)) {
      list.setAttribute('aria-activedescendant', 'option-' + selected);
    } else {
      list.removeAttribute('aria-activedescendant');
    }
  }

  function drawNote() {
    const note = $('note');
    note.classList.remove('error');
    const show = (...paragraphs) => {
      note.replaceChildren(...paragraphs.map((t) => {
        const p = document.createElement('p');
        p.textContent = t;
        return p;
      }));
      note.hidden = false;
      $('view').hidden = true;
    };
    if (model.state === 'empty') {
      return;  // the opening note stays as the page has it
    }
    if (selected >= 0) {
      const s = model.sections[selected];
      if (s.error !== null) {
        show(lineText(s.line));
        note.classList.add('error');
        return;
      }
      if (s.size === 0) {
        show('This section is empty.');
        return;
      }
      if (s.notHeld) {
        show('This section holds ' + s.size.toLocaleString('en') + ' bytes: ' +
            'more than the page keeps (' + limits() + '). Its content was ' +
            'decoded and its checksum matched, but it is not held here.');
        return;
      }
      note.hidden = true;
      $('view').hidden = false;
      return;
    }
    if (model.state === 'loading') {
      show('Decoding ' + model.fileName + '…');
    } else if (model.sections.length === 0) {
      const lines = [];
      if (model.failure) lines.push(model.failure);
      if (model.stop) lines.push(lineText(model.stop.line));
      lines.push('No sections were found in ' + model.fileName + '. A support ' +
          'file holds its sections between the lines "--BEGIN ROUTEROS ' +
          'SUPOUT SECTION" and "--END ROUTEROS SUPOUT SECTION"; this file ' +
          'has none that end.');
      show(...lines);
    } else {
      const lines = ['Select a section in the list.'];
      if (model.failure) lines.unshift(model.failure);
      if (model.stop) lines.unshift(lineText(model.stop.line));
      show(...lines);
      if (model.failure || model.stop) note.classList.add('error');
    }
  }

  function select(i, {remember = true} = {}) {
    if (i < 0 || i >= model.sections.length) return;
    selected = i;
    if (remember) writeLink(true);
    const s = model.sections[i];
    $('content-title').textContent = label(s) +
        (s.error === null ? ' — ' + humanSize(s.size) : '');
    $('copy').disabled = s.error !== null || s.notHeld;
    $('save').disabled = s.error !== null;
    const list = $('list');
    const k = filtered.indexOf(i);
    if (k >= 0) {
      const top = k * OPTION_HEIGHT;
      if (top < list.scrollTop) list.scrollTop = top;
      if (top + OPTION_HEIGHT > list.scrollTop + list.clientHeight) {
        list.scrollTop = top + OPTION_HEIGHT - list.clientHeight;
      }
    }
    drawList();
    drawNote();
    openView(s);
  }

  // --- The content view --------------------------------------------------

  let charWidth = 0;
  function measureChar() {
    if (charWidth) return charWidth;
    const probe = document.createElement('span');
    probe.className = 'tx';
    probe.style.position = 'absolute';
    probe.style.visibility = 'hidden';
    probe.textContent = '0'.repeat(100);
    $('view-rows').append(probe);
    charWidth = probe.getBoundingClientRect().width / 100 || 8;
    probe.remove();
    return charWidth;
  }

  // Digits enough for the line numbers of `bytes`: the number of lines is
  // not known before the index is built, but it is at most one more than the
  // number of bytes.
  function gutterDigits(bytes) {
    return Math.max(4, String(bytes.length + 1).length);
  }

  function rowWidth(bytes) {
    if (!$('wrap').checked) return SLICE_BYTES;
    const usable = $('view').clientWidth - (gutterDigits(bytes) + 5) * measureChar();
    return Math.max(16, Math.floor(usable / measureChar()));
  }

  async function openView(s) {
    view = null;
    $('view-rows').replaceChildren();
    $('view-spacer').style.height = '0px';
    $('view').scrollTop = 0;
    $('view').scrollLeft = 0;
    $('hex').disabled = s.error !== null || s.size === 0 || s.notHeld;
    if (s.error !== null || s.size === 0 || s.notHeld) return;
    if (s.hex === null) s.hex = looksBinary(s.content);
    $('hex').checked = s.hex;
    const current = {section: s, index: null, rows: 0};
    if (s.hex) {
      current.rows = Math.ceil(s.content.length / HEX_WIDTH);
      view = current;
      drawView();
      return;
    }
    current.index = new RowIndex(s.content, rowWidth(s.content));
    view = current;
    const ok = await current.index.build(() => view === current);
    if (!ok || view !== current) return;
    current.rows = current.index.rows;
    // The gutter as wide as the last line number, no wider.
    $('view').style.setProperty('--digits', String(Math.max(4, String(current.index.lastLine).length)));
    drawView();
  }

  // The view's geometry: browsers cap an element's height, so a taller
  // content is scrolled in proportion (`scale` virtual pixels a pixel).
  function geometry() {
    const el = $('view');
    const fullHeight = view.rows * ROW_HEIGHT;
    const height = Math.min(fullHeight, MAX_SCROLL_HEIGHT);
    const visible = el.clientHeight;
    const scale = fullHeight > height ?
        (fullHeight - visible) / Math.max(1, height - visible) : 1;
    return {el, height, visible, scale};
  }

  function drawView() {
    if (!view || (!view.section.hex && !(view.index && view.index.complete))) return;
    const {el, height, visible, scale} = geometry();
    $('view-spacer').style.height = height + 'px';
    const virtualTop = el.scrollTop * scale;
    const first = Math.floor(virtualTop / ROW_HEIGHT);
    const offset = virtualTop - first * ROW_HEIGHT;
    const count = Math.ceil(visible / ROW_HEIGHT) + 2;
    const rows = $('view-rows');
    rows.style.transform = 'translateY(' + (el.scrollTop - offset) + 'px)';
    const s = view.section;
    const bytes = s.content;
    const fragment = document.createDocumentFragment();
    const addRow = (gutter, fill, hex) => {
      const row = document.createElement('div');
      row.className = hex ? 'row hex' : 'row';
      const ln = document.createElement('span');
      ln.className = 'ln';
      ln.textContent = gutter;
      const tx = document.createElement('span');
      tx.className = 'tx';
      fill(tx);
      row.append(ln, tx);
      fragment.append(row);
    };
    if (s.hex) {
      for (let r = first; r < Math.min(view.rows, first + count); r++) {
        const start = r * HEX_WIDTH;
        const end = Math.min(bytes.length, start + HEX_WIDTH);
        addRow('', (tx) => {
          tx.textContent = hexLine(start, bytes.slice(start, end));
        }, true);
      }
    } else {
      view.index.forRows(first, count, (start, end, line, continued, cut) => {
        // A slice boundary may fall inside a UTF-8 sequence: move it back to
        // the sequence's first byte, the same way for both rows it divides.
        const from = continued ? charStart(bytes, start) : start;
        const to = cut ? charStart(bytes, end) : end;
        addRow(continued ? '' : String(line), (tx) => appendWithHits(tx, s, from, to));
      });
    }
    rows.replaceChildren(fragment);
  }

  // Offset, sixteen bytes in hex and the printable ones, as `hexdump -C`.
  function hexLine(offset, row) {
    let hex = '';
    let ascii = '';
    for (let k = 0; k < HEX_WIDTH; k++) {
      if (k === 8) hex += ' ';
      if (k < row.length) {
        const b = row[k];
        hex += b.toString(16).padStart(2, '0') + ' ';
        ascii += b >= 0x20 && b < 0x7F ? String.fromCharCode(b) : '.';
      } else {
        hex += '   ';
      }
    }
    return offset.toString(16).padStart(8, '0') + '  ' + hex + ' |' + ascii + '|';
  }

  // Fills `el` with the text of content bytes [start, end) of section `s`,
  // with the search hits in it marked.
  function appendWithHits(el, s, start, end) {
    const bytes = s.content;
    const hits = s.hitOffsets;
    const m = search.pattern ? search.pattern.length : 0;
    if (m === 0 || hits.length === 0) {
      el.textContent = text(bytes.slice(start, end));
      return;
    }
    let k = lowerBound(hits, start - m + 1);
    let at = start;
    const currentHit = search.current >= 0 ? search.hits[search.current] : null;
    for (; k < hits.length && hits[k] < end; k++) {
      const a = Math.max(start, hits[k]);
      const b = Math.min(end, hits[k] + m);
      if (a > at) el.append(text(bytes.slice(at, a)));
      const mark = document.createElement('mark');
      if (currentHit && currentHit[0] === s.position - 1 && currentHit[1] === hits[k]) {
        mark.className = 'current';
      }
      mark.textContent = text(bytes.slice(a, b));
      el.append(mark);
      at = b;
    }
    if (end > at) el.append(text(bytes.slice(at, end)));
  }

  function lowerBound(sorted, value) {
    let lo = 0;
    let hi = sorted.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (sorted[mid] < value) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  function charStart(bytes, p) {
    for (let k = 0; k < 3 && p > 0 && p < bytes.length &&
         (bytes.byteAt(p) & 0xC0) === 0x80; k++) {
      p--;
    }
    return p;
  }

  // --- Search --------------------------------------------------------------

  function clearSearchResults() {
    search.id++;
    search.running = false;
    search.pattern = null;
    search.total = 0;
    search.hits = [];
    search.current = -1;
    search.skipped = 0;
    for (const s of model.sections) {
      s.hitCount = 0;
      s.hitOffsets = [];
    }
  }

  const yieldToPage = (() => {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => waiting.shift()();
    return () => new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    });
  })();

  // Searches every held section for the box's text, in slices of a few
  // milliseconds; a new query, or a new file, ends a search that runs.
  async function startSearch() {
    clearSearchResults();
    const query = $('search').value;
    search.query = query;
    if (model.state !== 'empty') writeLink(false);
    if (query === '' || model.state === 'loading') {
      drawSearch();
      drawList();
      drawView();
      return;
    }
    const id = search.id;
    search.pattern = new TextEncoder().encode(query);
    search.running = true;
    const exact = $('search-case').checked;
    drawSearch();
    let t0 = performance.now();
    for (const s of model.sections) {
      if (s.error !== null) continue;
      if (s.notHeld) {
        search.skipped++;
        continue;
      }
      const scan = new ByteSearch(s.content, search.pattern, exact, (offset) => {
        s.hitCount++;
        search.total++;
        if (search.hits.length < HIT_CAP) {
          s.hitOffsets.push(offset);
          search.hits.push([s.position - 1, offset]);
        }
      });
      while (scan.step(SEARCH_STEP)) {
        if (performance.now() - t0 > SEARCH_SLICE_MS) {
          scheduleSearchDraw();
          await yieldToPage();
          if (id !== search.id) return;
          t0 = performance.now();
        }
      }
    }
    search.running = false;
    drawSearch();
    drawList();
    if (search.hits.length > 0) gotoHit(firstHitFromSelection());
    else drawView();
  }

  // The first kept hit at or after the selected section.
  function firstHitFromSelection() {
    if (selected < 0) return 0;
    const k = search.hits.findIndex(([i]) => i >= selected);
    return k < 0 ? 0 : k;
  }

  let searchDrawScheduled = false;
  function scheduleSearchDraw() {
    if (searchDrawScheduled) return;
    searchDrawScheduled = true;
    requestAnimationFrame(() => {
      searchDrawScheduled = false;
      drawSearch();
      drawList();
    });
  }

  function drawSearch() {
    const status = $('search-status');
    const n = search.total;
    if (!search.pattern) {
      status.textContent = '';
    } else {
      let t;
      if (n === 0) {
        t = search.running ? 'Searching' : 'No hits';
      } else {
        t = (search.current >= 0 ? (search.current + 1).toLocaleString('en') + ' of ' : '') +
            n.toLocaleString('en') + (n === 1 ? ' hit' : ' hits');
        if (!search.running) {
          const sections = model.sections.filter((s) => s.hitCount > 0).length;
          t += ' in ' + sections + (sections === 1 ? ' section' : ' sections');
        }
      }
      if (search.running) t += '…';
      if (search.total > HIT_CAP) {
        t += '; only the first ' + HIT_CAP.toLocaleString('en') + ' are kept for next and previous';
      }
      if (search.skipped > 0) {
        t += '; ' + search.skipped + (search.skipped === 1 ? ' section' : ' sections') +
            ' not searched (too large to hold)';
      }
      status.textContent = t;
    }
    $('search-prev').disabled = search.hits.length === 0;
    $('search-next').disabled = search.hits.length === 0;
  }

  async function gotoHit(k) {
    if (search.hits.length === 0) return;
    search.current = (k + search.hits.length) % search.hits.length;
    const [i, offset] = search.hits[search.current];
    drawSearch();
    if (selected !== i || !view || view.section !== model.sections[i]) select(i);
    // Wait for the row index of a section just opened.
    const current = view;
    while (current && view === current && !current.section.hex && !current.index.complete) {
      await new Promise((r) => setTimeout(r, 10));
    }
    if (!current || view !== current) return;
    const row = current.section.hex ? Math.floor(offset / HEX_WIDTH) : current.index.rowOf(offset);
    const {el, visible, scale} = geometry();
    el.scrollTop = Math.max(0, (row * ROW_HEIGHT - visible / 2 + ROW_HEIGHT / 2) / scale);
    drawView();
    const mark = $('view-rows').querySelector('mark.current');
    if (mark) {
      const box = mark.getBoundingClientRect();
      const outer = el.getBoundingClientRect();
      if (box.left < outer.left + 80 || box.right > outer.right) {
        el.scrollLeft += box.left - outer.left - el.clientWidth / 2;
      }
    }
  }

  // --- Saving --------------------------------------------------------------

  // A file name from a section's name: no path separators, no control
  // characters (nor the few that Windows refuses), no dots or spaces at
  // either end (browsers and Windows drop them), and a fallback for a name
  // that leaves nothing.
  function safeName(s) {
    const name = (s.name || '').replace(/[\u0000-\u001f\u007f/\\<>:"|?*]/g, '_')
        .replace(/^[\s.]+|[\s.]+$/g, '').slice(0, 200);
    return name === '' ? 'section-' + s.position : name;
  }

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  function saveStatus(message, isError = false) {
    const el = $('save-status');
    el.hidden = message === '';
    el.textContent = message;
    el.classList.toggle('error', isError);
  }

  async function saveSection() {
    if (selected < 0) return;
    const s = model.sections[selected];
    if (s.error !== null) return;
    if (!s.notHeld) {
      download(new Blob(s.content.pieces, {type: 'application/octet-stream'}), safeName(s));
      return;
    }
    // Not held: the file is read again and the engine decodes this section
    // again, its content streamed out as it comes.
    let writable = null;
    if (typeof window.showSaveFilePicker === 'function') {
      try {
        const handle = await window.showSaveFilePicker({suggestedName: safeName(s)});
        writable = await handle.createWritable();
      } catch (error) {
        if (error.name === 'AbortError') return;
        writable = null;
      }
    }
    saveStatus('Saving ' + label(s) + ': decoding the file again…');
    const parts = [];
    let writes = Promise.resolve();
    let ended = null;   // the section's last event
    let saved = 0;
    const engine = runEngine(model.blob, {
      name: model.fileName,
      keepAtMost: -1,
      only: s.position,
      onEvents: (events) => {
        for (const e of events) {
          if (e.kind === EVENT_CONTENT) {
            saved += e.a.length;
            if (writable) writes = writes.then(() => writable.write(e.a));
            else parts.push(e.a);
          } else if (e.kind === EVENT_END || e.kind === EVENT_FAILED) {
            ended = e;
            engine.stop();
          }
        }
      },
      onFed: () => {
        if (ended === null) {
          saveStatus('Saving ' + label(s) + ': ' + humanSize(saved) + ' of ' +
              humanSize(s.size) + '…');
        }
      },
    });
    const {failure} = await engine.done;
    try {
      await writes;
      if (ended && ended.kind === EVENT_END && saved === s.size) {
        if (writable) await writable.close();
        else download(new Blob(parts, {type: 'application/octet-stream'}), safeName(s));
        saveStatus('Saved ' + label(s) + ' (' + humanSize(saved) + ').');
      } else {
        if (writable) await writable.abort();
        const why = ended && ended.kind === EVENT_FAILED ? lineText(ended.b) :
            (failure && failure !== 'Cancelled.' ? failure : 'the file has changed.');
        saveStatus('Could not save ' + label(s) + ': ' + why, true);
      }
    } catch (error) {
      saveStatus('Could not save ' + label(s) + ': ' + error.message, true);
    }
  }

  async function saveReport() {
    try {
      const bytes = await report();
      download(new Blob([bytes], {type: 'text/plain'}), model.fileName + '.txt');
    } catch (error) {
      saveStatus(error.message, true);
    }
  }

  async function copySection() {
    if (selected < 0) return;
    const s = model.sections[selected];
    const content = text(s.content.slice(0, s.content.length));
    try {
      await navigator.clipboard.writeText(content);
    } catch {
      const area = document.createElement('textarea');
      area.value = content;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
  }

  // --- Wiring ------------------------------------------------------------

  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) open(file);
  });
  $('cancel').addEventListener('click', cancelRun);
  $('filter').addEventListener('input', () => {
    $('list').scrollTop = 0;
    applyFilter();
    drawList();
  });
  $('list').addEventListener('scroll', drawList);
  $('list').addEventListener('click', (event) => {
    const option = event.target.closest('.option');
    if (option) select(Number(option.dataset.index));
  });
  $('view').addEventListener('scroll', drawView);
  $('wrap').addEventListener('change', () => {
    if (selected >= 0) openView(model.sections[selected]);
  });
  let resizeTimer = 0;
  window.addEventListener('resize', () => {
    drawList();
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
      if ($('wrap').checked && selected >= 0) openView(model.sections[selected]);
      else drawView();
    }, 150);
  });
  $('copy').addEventListener('click', copySection);
  $('save').addEventListener('click', saveSection);
  $('save-report').addEventListener('click', saveReport);
  $('hex').addEventListener('change', () => {
    if (selected < 0) return;
    const s = model.sections[selected];
    s.hex = $('hex').checked;
    openView(s);
  });
  let searchTimer = 0;
  $('search').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(startSearch, 150);
  });
  $('search-case').addEventListener('change', startSearch);
  $('search').addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      clearTimeout(searchTimer);
      if (search.query !== $('search').value) {
        startSearch();
      } else {
        gotoHit(search.current + (event.shiftKey ? -1 : 1));
      }
    }
  });
  $('search-next').addEventListener('click', () => gotoHit(search.current + 1));
  $('search-prev').addEventListener('click', () => gotoHit(search.current - 1));

  let dragDepth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    dragDepth++;
    $('drop').hidden = false;
  });
  window.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      $('drop').hidden = true;
    }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    $('drop').hidden = true;
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) open(file);
  });

  // --- Links, keys, theme ---------------------------------------------------

  // The fragment names the section shown, by its position (names repeat and
  // need not be text), and the search: #s=<position>&q=<query>.
  function readLink() {
    const params = new URLSearchParams(location.hash.slice(1));
    const position = Number(params.get('s'));
    return {
      position: Number.isInteger(position) && position > 0 ? position : 0,
      query: params.get('q') || '',
    };
  }

  function linkFor(position, query) {
    const params = new URLSearchParams();
    if (position > 0) params.set('s', String(position));
    if (query !== '') params.set('q', query);
    const text = params.toString();
    return text === '' ? location.pathname + location.search : '#' + text;
  }

  // A new history entry for a new section, so that Back and Forward move
  // between the sections viewed; the search only replaces the entry.
  function writeLink(newEntry) {
    const want = linkFor(selected + 1, $('search').value);
    const now = location.hash === '' ? location.pathname + location.search : location.hash;
    if (want === now) return;
    // Browsers refuse history calls that come too fast (a key held down);
    // the link then lags, and nothing else is the worse for it.
    try {
      if (newEntry) history.pushState(null, '', want);
      else history.replaceState(null, '', want);
    } catch {
      // Not recorded this time.
    }
  }

  // A page opened with a fragment applies it to the next file opened.
  let pendingLink = readLink();
  function applyPendingLink() {
    const link = pendingLink;
    pendingLink = null;
    if (!link) return;
    if (link.query !== '') $('search').value = link.query;
    if (link.position > 0) select(link.position - 1, {remember: false});
  }

  window.addEventListener('popstate', () => {
    const link = readLink();
    if (model.state === 'empty' || model.state === 'loading') {
      pendingLink = link;
      return;
    }
    if ($('search').value !== link.query) {
      $('search').value = link.query;
      startSearch();
    }
    if (link.position > 0 && link.position - 1 !== selected) {
      select(link.position - 1, {remember: false});
    }
  });

  const isTextBox = (el) => el && (el.tagName === 'TEXTAREA' ||
      (el.tagName === 'INPUT' && !['checkbox', 'file', 'button'].includes(el.type)));

  function moveSelection(to) {
    if (filtered.length === 0) return;
    const k = filtered.indexOf(selected);
    let at;
    if (to === 'first') at = 0;
    else if (to === 'last') at = filtered.length - 1;
    else if (k < 0) at = 0;
    else at = Math.max(0, Math.min(filtered.length - 1, k + to));
    select(filtered[at]);
  }

  let focusBeforeSearch = null;
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const target = document.activeElement;
    if (target === $('search') && event.key === 'Escape') {
      event.preventDefault();
      $('search').value = '';
      startSearch();
      writeLink(false);
      const back = focusBeforeSearch && focusBeforeSearch !== document.body &&
          document.contains(focusBeforeSearch) ? focusBeforeSearch : $('list');
      back.focus();
      return;
    }
    if (event.key === 'Escape' && !$('help').hidden) {
      toggleHelp(false);
      return;
    }
    if (isTextBox(target)) return;
    const moves = {ArrowDown: 1, j: 1, ArrowUp: -1, k: -1, Home: 'first', End: 'last'};
    if (event.key in moves) {
      if (target === $('view') && ['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(event.key)) {
        return;  // the content view scrolls with these
      }
      event.preventDefault();
      moveSelection(moves[event.key]);
    } else if (event.key === '/') {
      event.preventDefault();
      focusBeforeSearch = target;
      $('search').focus();
      $('search').select();
    }
  });

  function storedTheme() {
    try {
      return localStorage.getItem('rifcat-theme');
    } catch {
      return null;  // storage not allowed here
    }
  }
  function applyTheme(theme) {
    if (theme === 'light' || theme === 'dark') document.documentElement.dataset.theme = theme;
    else delete document.documentElement.dataset.theme;
  }
  applyTheme(storedTheme());
  $('theme').addEventListener('click', () => {
    const dark = document.documentElement.dataset.theme ?
        document.documentElement.dataset.theme === 'dark' :
        window.matchMedia('(prefers-color-scheme: dark)').matches;
    const theme = dark ? 'light' : 'dark';
    applyTheme(theme);
    try {
      localStorage.setItem('rifcat-theme', theme);
    } catch {
      // Not remembered where storage is not allowed.
    }
  });

  function toggleHelp(show) {
    $('help').hidden = !show;
    $('help-button').setAttribute('aria-expanded', String(show));
    if (show) $('help-close').focus();
  }
  $('help-button').addEventListener('click', () => toggleHelp($('help').hidden));
  $('help-close').addEventListener('click', () => {
    toggleHelp(false);
    $('help-button').focus();
  });

  window.rifcatViewer = {
    open,
    report,
    sections,
    get state() {
      return model.state;
    },
  };
  draw();
})();
