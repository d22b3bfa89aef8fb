// @ts-check
// The decoding worker's entry: the engine's module factory comes before this
// bundle in the worker's source (createRifcatEngine). The first message
// brings the compiled engine; every message is handled in turn, once the
// engine is ready.
import {EngineHost} from './engine_host.js';
import {memoryOf, searchKernel} from './search_kernel.js';
import {Message} from '../shared/protocol.js';

/**
 * @type {(options: object) => Promise<import('./engine_host.js').EngineModule>}
 */
// @ts-ignore: defined by the engine's module, which precedes this bundle
const factory = createRifcatEngine;

/** @type {import('./engine_host.js').Post} */
const post = (message, transfer = []) => postMessage(message, transfer);
/** @param {unknown} error */
const fail = (error) => post({type: Message.ERROR, message: String(error)});

/** @type {(module: WebAssembly.Module, kernel: WebAssembly.Module | null) => void} */
let init = () => {};
/** @type {Promise<EngineHost>} */
const ready = new Promise((resolve) => {
  init = (module, kernel) => {
    /** @type {WebAssembly.Memory | null} */
    let memory = null;
    resolve(factory({
      // The compiled engine is instantiated here, nothing fetched.
      /**
       * @param {WebAssembly.Imports} imports
       * @param {(instance: WebAssembly.Instance, module: WebAssembly.Module) => void} receive
       */
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => {
          memory = memoryOf(instance);
          receive(instance, module);
        }, fail);
        return {};
      },
    }).then((engine) => new EngineHost(engine, post, searchKernel(kernel, memory))));
  };
});
/** @type {Promise<unknown>} */
let queue = ready;
queue.catch(fail);
onmessage = (event) => {
  if (event.data.type === Message.INIT) {
    init(event.data.module, event.data.kernel);
    return;
  }
  queue = queue.then(() => ready).then((host) => host.handle(event.data));
  queue.catch(fail);
};
