// @ts-check
// The one maker of the page's workers. The worker's source and the engines'
// wasm are compiled once, here; each worker is sent the compiled engine as
// soon as it is ready, and handles what it is sent after that.
//
// Workers are made ahead, while the page waits for a file, so that opening
// one does not wait for them to start and instantiate their engines: a run
// takes the spares, and the spares are made again once it is over.
import {Message} from '../../shared/protocol.js';

/** @param {string} base64 */
const bytesOf = (base64) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

/**
 * @typedef {{take: () => Worker, prepare: (count: number) => void, ready: () => Promise<void>}} Workers
 *   `take` gives a started worker, a spare when there is one; `prepare`
 *   makes spares until there are `count`, soon but not at once; `ready`
 *   settles once every spare asked for has its engine made
 */

/**
 * @param {string} source the worker's script
 * @param {string} engineWasm the engine's wasm, in base64
 * @param {string} kernelWasm the search kernel's, in base64
 * @param {(work: () => void) => void} [later] when spares are made
 * @returns {Workers}
 */
export function startWorkers(source, engineWasm, kernelWasm, later = (work) => setTimeout(work, 0)) {
  const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
  const engineModule = WebAssembly.compile(bytesOf(engineWasm));
  // The search kernel needs wasm SIMD; where the browser has none, the
  // engines search without it.
  const kernelModule = WebAssembly.compile(bytesOf(kernelWasm)).catch(() => null);
  /** @type {Promise<void>[]} each spare's engine made */
  let made = [];
  const make = () => {
    const worker = new Worker(url);
    made.push(new Promise((resolve) => {
      const listen = (/** @type {MessageEvent} */ event) => {
        if (event.data?.type !== Message.READY) return;
        worker.removeEventListener('message', listen);
        resolve();
      };
      worker.addEventListener('message', listen);
      worker.addEventListener('error', () => resolve());
    }));
    Promise.all([engineModule, kernelModule]).then(
        ([module, kernel]) => worker.postMessage({type: Message.INIT, module, kernel}),
        (error) => worker.dispatchEvent(new ErrorEvent('error', {message: String(error)})));
    return worker;
  };
  /** @type {Worker[]} */
  const spares = [];
  let wanted = 0;
  let planned = false;
  /** @type {() => Promise<void>} */
  let ready = () => Promise.resolve();
  return {
    take: () => spares.shift() ?? make(),
    prepare: (count) => {
      wanted = count;
      if (planned) return;
      planned = true;
      const done = new Promise((resolve) => {
        later(() => {
          planned = false;
          made = [];
          while (spares.length < wanted) spares.push(make());
          resolve(Promise.all(made));
        });
      });
      ready = () => done.then(() => {});
    },
    ready: () => ready(),
  };
}
