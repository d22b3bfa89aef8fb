// Runs inside emscripten's module factory, before the wasm is instantiated.
// The engine's wasm is compiled once by whoever makes the module, and handed
// in through Module['instantiateWasm']; left to itself the module would
// fetch() its .wasm file, which the page's Content-Security-Policy forbids.
if (!Module['instantiateWasm']) {
  throw new Error('the engine needs Module.instantiateWasm: it fetches nothing');
}
