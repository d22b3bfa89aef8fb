// @ts-check
// The search kernel (search_kernel.c), instantiated on the memory of the
// engine that keeps the content, so that the content is searched, and its
// rows counted, where it lies, without a copy.

/**
 * @typedef {(hay: number, n: number, pattern: number, m: number, exact: number,
 *            out: number, cap: number) => number} SearchFunction
 * @typedef {(hay: number, n: number, pattern: number, m: number, exact: number, skip: number,
 *            from: number, out: number, cap: number, first: number) => number} HitsFunction
 * @typedef {(bytes: number, n: number, width: number, state: number, budget: number,
 *            out: number, cap: number) => number} RowsFunction
 * @typedef {{search: SearchFunction, hits: HitsFunction, rows: RowsFunction, rowStateWords: number}} Kernel
 *   `rowStateWords` how many words the state of `rows` holds
 */

/**
 * The memory an engine's instance exports (its export's name is minified).
 * @param {WebAssembly.Instance} instance
 * @returns {WebAssembly.Memory | null}
 */
export function memoryOf(instance) {
  const memory = Object.values(instance.exports).find((v) => v instanceof WebAssembly.Memory);
  return memory instanceof WebAssembly.Memory ? memory : null;
}

/**
 * The kernel's functions on `memory`, or null without a kernel (no wasm
 * SIMD here) or without the memory.
 * @param {WebAssembly.Module | null} kernel
 * @param {WebAssembly.Memory | null} memory
 * @returns {Kernel | null}
 */
export function searchKernel(kernel, memory) {
  if (!kernel || !memory) return null;
  try {
    const instance = new WebAssembly.Instance(kernel, {env: {memory}});
    const search = /** @type {SearchFunction} */ (instance.exports.rifcat_search);
    const hits = /** @type {HitsFunction} */ (instance.exports.rifcat_hits);
    const rows = /** @type {RowsFunction} */ (instance.exports.rifcat_rows);
    const rowStateWords = /** @type {() => number} */ (instance.exports.rifcat_row_state_words)();
    warmUp(search, memory);
    return {search, hits, rows, rowStateWords};
  } catch {
    return null;
  }
}

/**
 * Runs the kernel a few times over the memory as it is, reading only (it
 * keeps no offsets, so it writes nothing), so that the browser compiles it
 * at its best before the first real search: a first call would otherwise
 * run all through in the browser's quick first compilation.
 * @param {SearchFunction} search
 * @param {WebAssembly.Memory} memory
 */
function warmUp(search, memory) {
  const n = Math.min(memory.buffer.byteLength - 64, 1 << 20);
  for (let k = 0; k < 32 && n > 0; k++) search(0, n, 16, 4, k & 1, 0, 0);
}
