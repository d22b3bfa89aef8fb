// Runs inside emscripten's module factory, before the wasm is instantiated.
// The wasm is embedded as a data: URL (SINGLE_FILE); left to itself the
// module would fetch() that URL, which a Content-Security-Policy with
// connect-src 'none' forbids (Firefox reports a violation). So the bytes are
// decoded here and handed to WebAssembly directly.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  const bytes = tryParseAsDataURI(wasmBinaryFile);
  WebAssembly.instantiate(bytes, imports).then(
      (result) => receiveInstance(result.instance, result.module),
      (error) => abort(String(error)));
  return {};
};
