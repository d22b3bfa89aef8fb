// Puts the viewer together into one HTML file: the page's script and style
// inline, the worker's source (the engine's module, with the wasm in it, then
// worker.js) as a string inside the script, and a Content-Security-Policy
// that allows exactly these inline parts by their hashes.
//   node web/assemble.mjs VERSION ENGINE.js OUT.html
import {createHash} from 'node:crypto';
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const [version, enginePath, outPath] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const read = (name) => readFileSync(join(here, name), 'utf8');

const workerSource = readFileSync(enginePath, 'utf8') + '\n' + read('worker.js');
// As a JavaScript string literal that cannot end the <script> element: no
// "<" appears in it at all.
const literal = JSON.stringify(workerSource).replace(/</g, '\\u003c');
// The content model first, then the page that draws it.
const script = read('content.js') + '\n' + read('app.js').replace("'@WORKER_SOURCE@'", () => literal);
const style = read('style.css');
if (!script.includes(literal)) throw new Error('app.js lacks the worker placeholder');
if (/<\/script/i.test(script) || /<\/style/i.test(style)) {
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
