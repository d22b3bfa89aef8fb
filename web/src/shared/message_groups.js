// @ts-check
// The log's entries grouped by what their messages say (the engine's
// messageShape, story.h), as the engines give them and as one of them puts
// them together: packed, a group a place of each array, so that many
// thousands cross to the page as a few buffers.

/**
 * @typedef {{text: string, ends: Uint32Array, counts: Float64Array, severities: Uint8Array,
 *            first: Float64Array, last: Float64Array}} Groups
 *   group k's shape is text.slice(ends[k - 1] ?? 0, ends[k]); `severities`
 *   a bit for each severity among its entries, from 0 for critical; the
 *   earliest and the latest time (seconds), NaN for none
 */

/**
 * How many groups there are.
 * @param {Groups} groups
 */
export function groupCount(groups) {
  return groups.ends.length;
}

/**
 * Group k's shape.
 * @param {Groups} groups
 * @param {number} k
 */
export function shapeOf(groups, k) {
  return groups.text.slice(k === 0 ? 0 : groups.ends[k - 1], groups.ends[k]);
}

/**
 * Groups packed from their parts, in their order.
 * @param {string[]} shapes
 * @param {ArrayLike<number>} counts
 * @param {ArrayLike<number>} severities
 * @param {ArrayLike<number>} first
 * @param {ArrayLike<number>} last
 * @returns {Groups}
 */
export function packGroups(shapes, counts, severities, first, last) {
  const ends = new Uint32Array(shapes.length);
  let at = 0;
  shapes.forEach((s, k) => {
    at += s.length;
    ends[k] = at;
  });
  return {text: shapes.join(''), ends, counts: Float64Array.from(counts), severities: Uint8Array.from(severities),
    first: Float64Array.from(first), last: Float64Array.from(last)};
}

/**
 * The groups of several engines as one: a shape's counts added, its
 * severities joined and its span widened; the most entries first, then the
 * earliest (those with no time last), then in the order of the parts.
 * @param {Groups[]} parts
 * @returns {Groups}
 */
export function mergeGroups(parts) {
  /** @type {Map<string, number>} */
  const placeOf = new Map();
  /** @type {string[]} */
  const shapes = [];
  /** @type {number[]} */
  const counts = [];
  /** @type {number[]} */
  const severities = [];
  /** @type {number[]} */
  const first = [];
  /** @type {number[]} */
  const last = [];
  for (const part of parts) {
    for (let k = 0; k < groupCount(part); k++) {
      const shape = shapeOf(part, k);
      let at = placeOf.get(shape);
      if (at === undefined) {
        at = shapes.length;
        placeOf.set(shape, at);
        shapes.push(shape);
        counts.push(0);
        severities.push(0);
        first.push(NaN);
        last.push(NaN);
      }
      counts[at] += part.counts[k];
      severities[at] |= part.severities[k];
      // NaN, for none yet, is neither before nor after a time.
      const [from, to] = [part.first[k], part.last[k]];
      if (!Number.isNaN(from) && !(first[at] <= from)) first[at] = from;
      if (!Number.isNaN(to) && !(last[at] >= to)) last[at] = to;
    }
  }
  const order = Array.from(shapes, (_, k) => k).sort((a, b) => counts[b] - counts[a] ||
    (Number.isNaN(first[a]) ? 1 : 0) - (Number.isNaN(first[b]) ? 1 : 0) || (first[a] - first[b] || 0));
  return packGroups(order.map((k) => shapes[k]), order.map((k) => counts[k]), order.map((k) => severities[k]),
      order.map((k) => first[k]), order.map((k) => last[k]));
}

/**
 * The buffers that hold `groups`, to hand on rather than copy.
 * @param {Groups} groups
 * @returns {ArrayBuffer[]}
 */
export function groupBuffers(groups) {
  return [groups.ends, groups.counts, groups.severities, groups.first, groups.last]
      .map((a) => /** @type {ArrayBuffer} */ (a.buffer));
}
