// The engine as the worker runs it, made in node from build-web's engine.js
// and engine.wasm (compiled once), and the native binary to check it by.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {basename, dirname} from 'node:path';

import {memoryOf} from '../../web/src/worker/search_kernel.js';

const root = new URL('../../', import.meta.url).pathname;
const enginePath = process.env.RIFCAT_ENGINE || `${root}build-web/engine.js`;
const binary = process.env.RIFCAT_BINARY || `${root}build/rifcat`;
const cases = process.env.RIFCAT_CASES || `${root}build/web-cases`;
export const demo = `${root}examples/demo.rif`;

const factory = createRequire(import.meta.url)(enginePath);
const compiled = WebAssembly.compile(readFileSync(enginePath.replace(/\.js$/, '.wasm')));

// A new engine, with a heap of its own, which `memory` names.
export async function newEngine() {
  const module = await compiled;
  let instance = null;
  const engine = await factory({
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then((made) => {
        instance = made;
        receive(made, module);
      });
      return {};
    },
  });
  engine.memory = memoryOf(instance);
  return engine;
}

// The search kernel, compiled.
export const kernelModule = new WebAssembly.Module(
    readFileSync(process.env.RIFCAT_KERNEL || `${root}build-web/search_kernel.wasm`));

export function nativeReport(file) {
  const r = spawnSync(binary, [basename(file)], {cwd: dirname(file), maxBuffer: 1 << 30});
  assert.equal(r.status, 0, `${binary} ${file}`);
  return r.stdout;
}

// The demo and every case file that the browser tests open.
export const caseFiles = () => [demo, ...readFileSync(`${cases}/LIST`, 'utf8').split('\n')
    .filter(Boolean).map((n) => `${cases}/${n}`)];
