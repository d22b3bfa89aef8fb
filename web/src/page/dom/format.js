// @ts-check
// Sizes and counts as the page words them.

/** @param {number} n */
export function humanSize(n) {
  if (n < 1024) return n + (n === 1 ? ' byte' : ' bytes');
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let v = n;
  let u = -1;
  do {
    v /= 1024;
    u++;
  } while (v >= 1024 && u < units.length - 1);
  return (v >= 100 ? v.toFixed(0) : v.toFixed(1)) + ' ' + units[u];
}

/**
 * "1 section", "2 sections", "100,000 sections": the number with the
 * reader's own separators.
 * @param {number} n
 * @param {string} word
 */
export function count(n, word) {
  return n.toLocaleString() + ' ' + word + (n === 1 ? '' : 's');
}

/**
 * A file name from a section's name: no path separators, no control
 * characters (nor the few that Windows refuses), no dots or spaces at
 * either end (browsers and Windows drop them), and a fallback for a name
 * that leaves nothing.
 * @param {string | null} name
 * @param {number} position
 */
export function safeName(name, position) {
  const safe = (name || '').replace(/[\u0000-\u001f\u007f/\\<>:"|?*]/g, '_')
      .replace(/^[\s.]+|[\s.]+$/g, '').slice(0, 200);
  return safe === '' ? 'section-' + position : safe;
}
