// Puts the viewer together into one HTML file: the page's modules bundled
// (web/src/page/main.js and what it imports) and its style inline, the
// worker's source (the engine's module, then the bundle of
// web/src/worker/main.js)
// as a string inside the script, the engine's wasm and the search kernel's
// once, in base64, for the page to compile and hand to every worker, and a
// Content-Security-Policy
// that allows exactly these inline parts by their hashes. Refuses modules
// that import each other in a circle, and a bundle that takes in the other
// side's folder: the page's nothing of worker/, the worker's nothing of page/.
//   node web/build/assemble.mjs VERSION ENGINE.js ENGINE.wasm KERNEL.wasm OUT.html
import {execFileSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {crossing, findCycle} from './module_graph.mjs';

const [version, enginePath, wasmPath, kernelPath, outPath] = process.argv.slice(2);
// The viewer's sources, index.html, style.css and src/, lie one folder up.
const here = join(dirname(fileURLToPath(import.meta.url)), '..');
const read = (name) => readFileSync(join(here, name), 'utf8');

// One classic script per entry: an IIFE, which drops the strictness of
// modules, so the banner puts it back.
function bundle(entry, scratch) {
  const out = join(scratch, entry.replace(/\.js$/, '.bundle.js').replace('/', '-'));
  const meta = out + '.meta.json';
  execFileSync(process.env.ESBUILD || 'esbuild', [join(here, 'src', entry), '--bundle',
    '--format=iife', '--banner:js="use strict";', '--target=es2020', '--charset=utf8',
    '--log-level=warning', `--metafile=${meta}`, `--outfile=${out}`], {stdio: 'inherit'});
  const cycle = findCycle(JSON.parse(readFileSync(meta, 'utf8')));
  if (cycle) throw new Error('modules import each other in a circle: ' + cycle.join(' -> '));
  const side = entry.split('/')[0];
  const foreign = crossing(JSON.parse(readFileSync(meta, 'utf8')), side);
  if (foreign.length > 0) throw new Error(`the ${side}'s bundle takes in ${foreign.join(', ')}`);
  return readFileSync(out, 'utf8');
}

const scratch = mkdtempSync(join(tmpdir(), 'rifcat-assemble-'));
let page;
let worker;
try {
  page = bundle('page/main.js', scratch);
  worker = bundle('worker/main.js', scratch);
} finally {
  rmSync(scratch, {recursive: true, force: true});
}

const workerSource = readFileSync(enginePath, 'utf8') + '\n' + worker;
// As a JavaScript string literal that cannot end the <script> element: no
// "<" appears in it at all.
const literal = JSON.stringify(workerSource).replace(/</g, '\\u003c');
const placeholder = /(["'])@WORKER_SOURCE@\1/;
const base64 = (path) => '"' + readFileSync(path).toString('base64') + '"';
const parts = [[placeholder, literal], [/(["'])@ENGINE_WASM@\1/, base64(wasmPath)],
  [/(["'])@KERNEL_WASM@\1/, base64(kernelPath)]];
let script = page;
for (const [pattern, value] of parts) {
  if (!pattern.test(script)) throw new Error('main.js lacks the placeholder ' + pattern);
  script = script.replace(pattern, () => value);
}
const style = read('style.css');
// esbuild rewrites "</script" in strings, but not "<!--", which would also
// change how the element is parsed.
if (/<\/script|<!--/i.test(script) || /<\/style/i.test(style)) {
  throw new Error('an inline part would end its element early');
}

const hash = (text) => "'sha256-" + createHash('sha256').update(text, 'utf8').digest('base64') + "'";
// Nothing may be fetched or connected to. The script and the style are the
// inline ones; the worker comes from a blob: URL that the script makes, and
// compiles the engine's wasm ('wasm-unsafe-eval', which allows WebAssembly
// and not eval).
const csp = [
  "default-src 'none'",
  `script-src ${hash(script)} 'wasm-unsafe-eval'`,
  `style-src ${hash(style)}`,
  'worker-src blob:',
  "connect-src 'none'",
  "img-src 'none'",
  "font-src 'none'",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let html = read('index.html');
for (const [key, value] of [['@CSP@', csp], ['@VERSION@', version]]) {
  html = html.split(key).join(value);
}
// The inline parts last, so that nothing in them is taken for a placeholder.
html = html.replace('@STYLE@', () => style).replace('@SCRIPT@', () => script);
writeFileSync(outPath, html);
