// @ts-check
// The decoding worker's entry: the engine's module factory comes before this
// bundle in the worker's source (createRifcatEngine); messages are handled
// one after the other, once the module is ready.
import {EngineHost} from './engine_host.js';
import {Message} from './protocol.js';

/** @type {(options?: object) => Promise<import('./engine_host.js').EngineModule>} */
// @ts-ignore: defined by the engine's module, which precedes this bundle
const factory = createRifcatEngine;

/** @type {import('./engine_host.js').Post} */
const post = (message, transfer = []) => postMessage(message, transfer);
/** @param {unknown} error */
const fail = (error) => post({type: Message.ERROR, message: String(error)});

/** @type {EngineHost | null} */
let host = null;
let queue = factory().then((engine) => {
  host = new EngineHost(engine, post);
});
queue.catch(fail);
onmessage = (event) => {
  queue = queue.then(() => host?.handle(event.data));
  queue.catch(fail);
};
