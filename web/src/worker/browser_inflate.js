// @ts-check
// The browser's own inflater (DecompressionStream('deflate'), the zlib
// format), for a large section's stream where it is faster than the
// engine's. Only a browser that refuses bytes after a stream's end is used:
// a stream it inflates then ends where the command line's inflater ends
// it, and the engine checks the content's Adler-32 against the stream's
// last four bytes (engine.cpp, rifcat_inflated_*).

// Section texts of this many bytes or more go to the browser's inflater.
export const INFLATE_AT = 1 << 20;

// The browser's DecompressionStream, where it has one (the type checker's
// library does not know it yet).
/** @type {{new (format: string): TransformStream<Uint8Array, Uint8Array>} | undefined} */
const Decompression = /** @type {any} */ (globalThis).DecompressionStream;
export const hasInflater = typeof Decompression === 'function';

// A zlib stream of "ok", and the same with a byte after its end.
const OK = Uint8Array.of(120, 156, 203, 207, 6, 0, 1, 75, 0, 219);
const OK_AND_MORE = Uint8Array.of(...OK, 0);

/**
 * Inflates the zlib stream `bytes`, handing each piece of the content to
 * `take`; rejects on the inflater's error, or once `take` returns false.
 * @param {Uint8Array} bytes
 * @param {(piece: Uint8Array) => boolean} take
 */
export async function inflateStream(bytes, take) {
  if (!Decompression) throw new Error('no inflater');
  // A Response's body, not a Blob's stream: WebKit's workers cannot read a
  // Blob.
  const body = /** @type {ReadableStream<Uint8Array>} */ (new Response(bytes).body);
  const reader = body.pipeThrough(new Decompression('deflate')).getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) return;
    if (!take(value)) {
      await reader.cancel().catch(() => {});
      throw new Error('given up');
    }
  }
}

/** @type {Promise<boolean> | null} */
let usable = null;

// Whether this browser's inflater may be used: it inflates a stream, and
// refuses one with a byte after its end. Found out once a worker.
export function browserInflates() {
  if (!usable) usable = probe();
  return usable;
}

async function probe() {
  if (!hasInflater) return false;
  /** @type {number[]} */
  const got = [];
  try {
    await inflateStream(OK, (piece) => {
      got.push(...piece);
      return true;
    });
  } catch {
    return false;
  }
  if (String.fromCharCode(...got) !== 'ok') return false;
  try {
    await inflateStream(OK_AND_MORE, () => true);
    return false;
  } catch {
    return true;
  }
}
