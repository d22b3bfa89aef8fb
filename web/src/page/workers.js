// @ts-check
// The one maker of the page's workers. The worker's source and the engines'
// wasm are compiled once, here; each worker is sent the compiled engine as
// soon as it is ready, and handles what it is sent after that.
import {Message} from '../shared/protocol.js';

/** @param {string} base64 */
const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

/**
 * @param {string} source the worker's script
 * @param {string} engineWasm the engine's wasm, in base64
 * @param {string} kernelWasm the search kernel's, in base64
 * @returns {() => Worker} makes a worker
 */
export function startWorkers(source, engineWasm, kernelWasm) {
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const engineModule = WebAssembly.compile(bytesOf(engineWasm));
  // The search kernel needs wasm SIMD; where the browser has none, the
  // engines search without it.
  const kernelModule = WebAssembly.compile(bytesOf(kernelWasm)).catch(() => null);
  return () => {
    const worker = new Worker(url);
    Promise.all([engineModule, kernelModule]).then(
        ([module, kernel]) => worker.postMessage({type: Message.INIT, module, kernel}),
        (error) => worker.dispatchEvent(new ErrorEvent('error', {message: String(error)})));
    return worker;
  };
}
