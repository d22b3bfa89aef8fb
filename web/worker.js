// The decoding worker. It runs the engine (engine.cpp compiled to wasm,
// whose module factory comes before this file in the worker's source) and
// talks to the page through messages:
//   page -> worker: {type: 'open', name, keepAtMost, only}
//                                               a new run: `name` goes into
//                                               messages; content longer
//                                               than keepAtMost is checked,
//                                               not handed out; with `only`
//                                               (a position from 1), just
//                                               that section's events come
//                   {type: 'piece', buffer}     the next bytes of the file
//                   {type: 'finish'}            the end of the file
//   worker -> page: {type: 'events', events}    what the engine reported
//                   {type: 'fed', bytes}        a piece has been framed
//                   {type: 'done'}              the run is over
//                   {type: 'error', message}    the engine could not run
// Events are {kind, a, b, size} as engine.cpp lists them; `a` and `b` are
// byte arrays copied out of the wasm heap, whose buffers are transferred.
'use strict';

let engine = null;
let run = 0;  // the engine's handle for the current file
let events = [];
let transfer = [];
let only = 0;      // the one section wanted, or 0 for all
let position = 0;  // sections ended so far

function rifcatEvent(kind, a, aLength, b, bLength, size) {
  const ends = kind === 3 || kind === 4;  // end, failed
  if (only !== 0 && position + 1 !== only) {
    if (ends) position++;
    return;
  }
  if (ends) position++;
  const heap = engine.HEAPU8;
  a >>>= 0;
  b >>>= 0;
  const first = heap.slice(a, a + (aLength >>> 0));
  const second = heap.slice(b, b + (bLength >>> 0));
  events.push({kind, a: first, b: second, size});
  transfer.push(first.buffer, second.buffer);
}

function flushEvents() {
  if (events.length === 0) return;
  postMessage({type: 'events', events}, transfer);
  events = [];
  transfer = [];
}

function handle(message) {
  if (message.type === 'open') {
    const name = new TextEncoder().encode(message.name);
    const p = engine._malloc(Math.max(1, name.length));
    engine.HEAPU8.set(name, p);
    run = engine._rifcat_open(p, name.length, message.keepAtMost);
    only = message.only || 0;
    position = 0;
    engine._free(p);
    if (run === 0) postMessage({type: 'error', message: 'out of memory'});
  } else if (message.type === 'piece') {
    const bytes = new Uint8Array(message.buffer);
    const p = engine._rifcat_input(run, bytes.length);
    if (p === 0) {
      postMessage({type: 'error', message: 'out of memory'});
      return;
    }
    engine.HEAPU8.set(bytes, p);
    engine._rifcat_feed(run, bytes.length);
    flushEvents();
    postMessage({type: 'fed', bytes: bytes.length});
  } else if (message.type === 'finish') {
    engine._rifcat_finish(run);
    flushEvents();
    engine._rifcat_close(run);
    run = 0;
    postMessage({type: 'done'});
  }
}

// Messages are handled one after the other, once the module is ready.
let queue = createRifcatEngine().then((module) => {
  engine = module;
});
queue.catch((error) => postMessage({type: 'error', message: String(error)}));
onmessage = (event) => {
  queue = queue.then(() => handle(event.data));
  queue.catch((error) => postMessage({type: 'error', message: String(error)}));
};
