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
  // The row index keeps every 64th row's place.
  const CHECKPOINT = 64;
  // Content is held in the page up to these sizes; a section past either is
  // listed with its size, and its content, checked by the engine, is dropped.
  const HOLD_PER_SECTION = 512 * 2 ** 20;
  const HOLD_IN_ALL = 2 ** 30;

  const EVENT_NAME = 1;
  const EVENT_CONTENT = 2;
  const EVENT_END = 3;
  const EVENT_FAILED = 4;
  const EVENT_STOPPED = 5;

  const $ = (id) => document.getElementById(id);
  const utf8 = new TextDecoder('utf-8');  // invalid bytes become U+FFFD
  const workerUrl = URL.createObjectURL(
      new Blob([WORKER_SOURCE], {type: 'text/javascript'}));

  // A section's content as the pieces it came in, never joined.
  class Bytes {
    constructor() {
      this.pieces = [];
      this.starts = [];
      this.length = 0;
    }
    push(piece) {
      if (piece.length === 0) return;
      this.starts.push(this.length);
      this.pieces.push(piece);
      this.length += piece.length;
    }
    pieceAt(offset) {
      let lo = 0;
      let hi = this.pieces.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (this.starts[mid] <= offset) lo = mid; else hi = mid - 1;
      }
      return lo;
    }
    byteAt(offset) {
      const i = this.pieceAt(offset);
      return this.pieces[i][offset - this.starts[i]];
    }
    // The offset of the first line feed in [from, limit), or -1.
    indexOfLineFeed(from, limit) {
      let i = this.pieceAt(from);
      while (from < limit && i < this.pieces.length) {
        const piece = this.pieces[i];
        const start = this.starts[i];
        const end = Math.min(piece.length, limit - start);
        const found = piece.subarray(from - start, end).indexOf(10);
        if (found !== -1) return from + found;
        from = start + piece.length;
        i++;
      }
      return -1;
    }
    slice(a, b) {
      if (a >= b) return new Uint8Array(0);
      const i = this.pieceAt(a);
      const start = this.starts[i];
      if (b - start <= this.pieces[i].length) {
        return this.pieces[i].subarray(a - start, b - start);
      }
      const out = new Uint8Array(b - a);
      for (let j = i, at = a; at < b; j++) {
        const piece = this.pieces[j];
        const from = at - this.starts[j];
        const part = piece.subarray(from, Math.min(piece.length, from + b - at));
        out.set(part, at - a);
        at += part.length;
      }
      return out;
    }
  }

  // The rows of a content: a line, or a slice of `width` bytes of a longer
  // one. Every 64th row's offset, line number and whether it continues a
  // line are kept, so that memory stays small whatever the number of lines,
  // and any row is found by walking at most 63 rows.
  class RowIndex {
    constructor(bytes, width) {
      this.bytes = bytes;
      this.width = width;
      this.rows = 0;
      this.offsets = [];
      this.lines = [];
      this.continued = [];
      this.complete = false;
    }
    // The row at `p`: sets this.end (where its text ends), this.next (where
    // the next row starts) and this.newLine (whether that row starts a line).
    step(p) {
      const length = this.bytes.length;
      const reach = Math.min(p + this.width + 1, length);
      const lf = this.bytes.indexOfLineFeed(p, reach);
      if (lf !== -1) {
        this.end = lf;
        this.next = lf + 1;
        this.newLine = true;
      } else if (p + this.width >= length) {
        this.end = length;
        this.next = length;
        this.newLine = true;
      } else {
        this.end = p + this.width;
        this.next = this.end;
        this.newLine = false;
      }
    }
    // Indexes the whole content, yielding to the page every few
    // milliseconds; gives up when `alive()` turns false.
    async build(alive) {
      const length = this.bytes.length;
      let p = 0;
      let line = 1;
      let continued = false;
      let t0 = performance.now();
      while (p < length) {
        if (this.rows % CHECKPOINT === 0) {
          this.offsets.push(p);
          this.lines.push(line);
          this.continued.push(continued);
        }
        this.step(p);
        this.rows++;
        p = this.next;
        if (this.newLine) {
          line++;
          continued = false;
        } else {
          continued = true;
        }
        if ((this.rows & 1023) === 0 && performance.now() - t0 > 25) {
          await new Promise((resolve) => setTimeout(resolve, 0));
          if (!alive()) return false;
          t0 = performance.now();
        }
      }
      this.complete = true;
      return true;
    }
    // Calls visit(start, end, line, continued) for rows first..first+count-1.
    forRows(first, count, visit) {
      const k = Math.floor(first / CHECKPOINT);
      if (k >= this.offsets.length) return;
      let p = this.offsets[k];
      let line = this.lines[k];
      let continued = this.continued[k];
      for (let row = k * CHECKPOINT; row < first + count && row < this.rows; row++) {
        this.step(p);
        if (row >= first) visit(p, this.end, line, continued, !this.newLine);
        p = this.next;
        if (this.newLine) {
          line++;
          continued = false;
        } else {
          continued = true;
        }
      }
    }
  }

  // --- The model ---------------------------------------------------------

  const model = {
    state: 'empty',
    fileName: '',
    total: 0,
    read: 0,
    sections: [],
    stop: null,      // {message, line} when the engine stopped the run
    failure: null,   // the page's own reason when the run could not finish
  };
  let run = null;    // {worker, id, done (Promise)}
  let runCount = 0;
  let pending = null;  // the section whose name has come and whose end has not
  let held = 0;        // bytes of content held, all sections together
  let selected = -1;
  let filtered = [];   // indices into model.sections that pass the filter
  let view = null;     // {section, index (RowIndex), id}
  let viewCount = 0;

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
        pending.trailer = e.b;
        model.sections.push(pending);
        pending = null;
      } else if (e.kind === EVENT_FAILED) {
        const s = pending || newSection(null, null);
        s.error = text(e.a);
        s.line = e.b;
        s.content = new Bytes();
        model.sections.push(s);
        pending = null;
      } else if (e.kind === EVENT_STOPPED) {
        model.stop = {message: text(e.a), line: e.b};
      }
    }
    scheduleDraw();
  }

  function hold(s, piece) {
    if (!s || s.notHeld) return;
    const more = piece.length;
    if (s.content.length + more > HOLD_PER_SECTION || held + more > HOLD_IN_ALL) {
      held -= s.content.length;
      s.content = new Bytes();
      s.notHeld = true;
      return;
    }
    s.content.push(piece);
    held += more;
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
    };
  }

  function cancelRun() {
    if (!run) return;
    run.worker.terminate();
    run.finish('failed', 'Cancelled.');
    run = null;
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
    selected = -1;
    view = null;
    $('filter').value = '';
  }

  // Decodes `data` (a Uint8Array, Blob or File); settles when it is done.
  function open(data) {
    cancelRun();
    const blob = data instanceof Blob ? data : new Blob([data]);
    const name = typeof data.name === 'string' ? data.name : 'supout.rif';
    reset(name, blob.size);
    const worker = new Worker(workerUrl);
    const id = ++runCount;
    let next = 0;        // the next offset to read
    let inFlight = 0;
    let finished = false;
    let settle;
    const done = new Promise((resolve) => {
      settle = resolve;
    });
    const current = {worker, id, done};
    current.finish = (state, failure) => {
      if (finished) return;
      finished = true;
      model.state = state;
      if (failure) model.failure = failure;
      worker.terminate();
      if (run === current) run = null;
      draw();
      settle();
    };
    const readMore = async () => {
      while (inFlight < IN_FLIGHT && next < blob.size && !finished) {
        const a = next;
        const b = Math.min(blob.size, a + PIECE_SIZE);
        next = b;
        inFlight++;
        let buffer;
        try {
          buffer = await blob.slice(a, b).arrayBuffer();
        } catch (error) {
          current.finish('failed', 'The file could not be read: ' + error.name + '.');
          return;
        }
        if (finished) return;
        worker.postMessage({type: 'piece', buffer}, [buffer]);
      }
      if (next >= blob.size && inFlight === 0 && !finished) {
        worker.postMessage({type: 'finish'});
      }
    };
    worker.onmessage = (event) => {
      const m = event.data;
      if (run !== current) return;
      if (m.type === 'events') {
        onEvents(m.events);
      } else if (m.type === 'fed') {
        inFlight--;
        model.read += m.bytes;
        scheduleDraw();
        readMore();
      } else if (m.type === 'done') {
        current.finish(model.stop ? 'failed' : 'done');
      } else if (m.type === 'error') {
        current.finish('failed', 'The decoder stopped: ' + m.message + '.');
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      current.finish('failed', 'The decoder stopped: ' + (event.message || 'error') + '.');
    };
    run = current;
    worker.postMessage({type: 'open', name});
    draw();
    readMore();
    return done;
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
    $('progress').max = Math.max(1, model.total);
    $('progress').value = model.read;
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
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = label(s);
      const detail = document.createElement('div');
      detail.className = 'detail';
      detail.textContent = s.error !== null ? lineText(s.line) :
          humanSize(s.size) + (s.notHeld ? ', not held' : '');
      option.append(name, detail);
      rows.append(option);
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

  function select(i) {
    if (i < 0 || i >= model.sections.length) return;
    selected = i;
    const s = model.sections[i];
    $('content-title').textContent = label(s) +
        (s.error === null ? ' — ' + humanSize(s.size) : '');
    $('copy').disabled = s.error !== null || s.notHeld;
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

  function rowWidth() {
    if (!$('wrap').checked) return SLICE_BYTES;
    const view = $('view');
    const usable = view.clientWidth - 11 * measureChar();
    return Math.max(16, Math.floor(usable / measureChar()));
  }

  async function openView(s) {
    const id = ++viewCount;
    view = null;
    $('view-rows').replaceChildren();
    $('view-spacer').style.height = '0px';
    $('view').scrollTop = 0;
    $('view').scrollLeft = 0;
    if (s.error !== null || s.size === 0 || s.notHeld) return;
    const index = new RowIndex(s.content, rowWidth());
    const current = {section: s, index, id};
    view = current;
    // Draw the first screen at once, then the rest as the index grows.
    const ok = await index.build(() => view === current);
    if (ok && view === current) drawView();
  }

  function drawView() {
    if (!view || !view.index.complete) return;
    const el = $('view');
    const index = view.index;
    const fullHeight = index.rows * ROW_HEIGHT;
    const height = Math.min(fullHeight, MAX_SCROLL_HEIGHT);
    $('view-spacer').style.height = height + 'px';
    const visible = el.clientHeight;
    const scale = fullHeight > height ?
        (fullHeight - visible) / Math.max(1, height - visible) : 1;
    const virtualTop = el.scrollTop * scale;
    const first = Math.floor(virtualTop / ROW_HEIGHT);
    const offset = virtualTop - first * ROW_HEIGHT;
    const count = Math.ceil(visible / ROW_HEIGHT) + 2;
    const rows = $('view-rows');
    rows.style.transform = 'translateY(' + (el.scrollTop - offset) + 'px)';
    const bytes = view.section.content;
    const fragment = document.createDocumentFragment();
    index.forRows(first, count, (start, end, line, continued, cut) => {
      // A slice boundary may fall inside a UTF-8 sequence: move it back to
      // the sequence's first byte, the same way for both rows it divides.
      const from = continued ? charStart(bytes, start) : start;
      const to = cut ? charStart(bytes, end) : end;
      const row = document.createElement('div');
      row.className = 'row';
      const ln = document.createElement('span');
      ln.className = 'ln';
      ln.textContent = continued ? '' : String(line);
      const tx = document.createElement('span');
      tx.className = 'tx';
      tx.textContent = text(bytes.slice(from, to));
      row.append(ln, tx);
      fragment.append(row);
    });
    rows.replaceChildren(fragment);
  }

  function charStart(bytes, p) {
    for (let k = 0; k < 3 && p > 0 && p < bytes.length &&
         (bytes.byteAt(p) & 0xC0) === 0x80; k++) {
      p--;
    }
    return p;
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
  $('list').addEventListener('keydown', (event) => {
    const k = filtered.indexOf(selected);
    let to = -1;
    if (event.key === 'ArrowDown') to = Math.min(filtered.length - 1, k + 1);
    else if (event.key === 'ArrowUp') to = Math.max(0, k - 1);
    else if (event.key === 'Home') to = 0;
    else if (event.key === 'End') to = filtered.length - 1;
    else return;
    event.preventDefault();
    if (to >= 0 && filtered.length > 0) select(filtered[to]);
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
