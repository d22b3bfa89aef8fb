// @ts-check
// The decoding worker's entry: the engine's module factory comes before this
// bundle in the worker's source (createRifcatEngine). The first message
// brings the compiled engine; the inbox hands every other message to the
// engine's host in turn, once it is ready.
import {EngineHost} from './engine_host.js';
import {Inbox} from './inbox.js';
import {memoryOf, searchKernel} from './search_kernel.js';
import {Message} from '../shared/protocol.js';

/**
 * @type {(options: object) => Promise<import('./engine_host.js').EngineModule>}
 */
// @ts-ignore: defined by the engine's module, which precedes this bundle
const factory = createRifcatEngine;

/** @type {import('./engine_host.js').Post} */
const post = (message, transfer = []) => postMessage(message, transfer);
// A task of its own for each message: a port's messages are not clamped
// as timers are.
const channel = new MessageChannel();
/** @type {(() => void)[]} */
const tasks = [];
channel.port1.onmessage = () => tasks.shift()?.();
/** @param {() => void} run */
const later = (run) => {
  tasks.push(run);
  channel.port2.postMessage(null);
};
const inbox = new Inbox(post, later);

/**
 * @param {WebAssembly.Module} module
 * @param {WebAssembly.Module | null} kernel
 */
function init(module, kernel) {
  /** @type {WebAssembly.Memory | null} */
  let memory = null;
  factory({
    // The compiled engine is instantiated here, nothing fetched.
    /**
     * @param {WebAssembly.Imports} imports
     * @param {(instance: WebAssembly.Instance, module: WebAssembly.Module) => void} receive
     */
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((instance) => {
        memory = memoryOf(instance);
        receive(instance, module);
      }, (error) => inbox.fail(error));
      return {};
    },
  }).then((engine) => {
    const host = new EngineHost(engine, post, searchKernel(kernel, memory));
    inbox.start((message) => host.handle(message));
    // The page may wait for its engines to be made before it times a run.
    post({type: Message.READY});
  }, (error) => inbox.fail(error));
}

onmessage = (event) => {
  if (event.data.type === Message.INIT) init(event.data.module, event.data.kernel);
  else inbox.receive(event.data);
};
