// Writes web/src/shared/engine_constants.js from the constants the engine
// defines (engine.cpp's rifcat_constants: the event kinds, the modes, the
// words of its answers, the facts' keys...), so that none is written twice
// by hand: scripts/build-web runs it once the engine is linked, and the
// unit tests check the module against the engine they run.
//   node web/build/constants.mjs ENGINE.js OUT.js
import {readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {resolve} from 'node:path';
import {fileURLToPath} from 'node:url';

/**
 * The engine's constants, from its module (an emscripten module made by
 * `factory`, its wasm compiled as `wasm`).
 * @param {(options: object) => Promise<any>} factory
 * @param {WebAssembly.Module} wasm
 */
export async function engineConstants(factory, wasm) {
  const engine = await factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
  });
  return constantsOf(engine);
}

/**
 * The constants of an engine made, as the object its JSON says.
 * @param {{HEAPU8: Uint8Array, _malloc(n: number): number, _free(p: number): void,
 *          _rifcat_constants(size: number): number}} engine
 */
export function constantsOf(engine) {
  const p = engine._malloc(4);
  try {
    const at = engine._rifcat_constants(p) >>> 0;
    const size = new Uint32Array(engine.HEAPU8.buffer, p, 1)[0];
    return JSON.parse(new TextDecoder().decode(engine.HEAPU8.subarray(at, at + size)));
  } finally {
    engine._free(p);
  }
}

/**
 * The module's text: an export each, frozen.
 * @param {Record<string, unknown>} constants
 */
export function constantsModule(constants) {
  const lines = ['// @ts-check',
    '// The constants the page and the workers share with the engine, written by',
    '// web/build/constants.mjs from the engine\'s own (engine.cpp\'s',
    '// rifcat_constants) each time it is built: they are changed there.'];
  for (const [name, value] of Object.entries(constants)) {
    const json = JSON.stringify(value);
    lines.push(`export const ${name} = ${typeof value === 'object' ? `Object.freeze(${json})` : json};`);
  }
  return lines.join('\n') + '\n';
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [enginePath, outPath] = process.argv.slice(2);
  const factory = createRequire(import.meta.url)(resolve(enginePath));
  const wasm = await WebAssembly.compile(readFileSync(enginePath.replace(/\.js$/, '.wasm')));
  writeFileSync(outPath, constantsModule(await engineConstants(factory, wasm)));
}
