// @ts-check
// The timeline's buckets: the entries with a time counted by severity in
// buckets that fit the span, the finest of whole minutes, hours or days
// that gives at most MAX_BUCKETS, so that a bar of days chosen and zoomed
// into shows hours.
import {SEVERITIES} from '../../shared/protocol.js';

export const MAX_BUCKETS = 120;
const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;
// The sizes of a bucket shorter than a day, each dividing the next, and a
// day by them all.
const SIZES = [1, 2, 5, 10, 15, 30].map((m) => m * MINUTE).concat([1, 2, 3, 6, 12].map((h) => h * HOUR));

/**
 * @typedef {{unit: 'minute' | 'hour' | 'day', size: number, start: number,
 *            counts: Uint32Array[], most: number}} Buckets
 *   `size` seconds from `start` each; counts[s][b] the entries of severity s
 *   in bucket b; `most` the most entries in one bucket
 */

/**
 * The entries from `first` to `last` (inclusive) in buckets; those outside
 * are left out.
 * @param {{times: Float64Array, kinds: Uint8Array}[]} orders each engine's
 *   entries: their times (NaN for none) and severities
 * @param {number} first the earliest time
 * @param {number} last the latest
 * @returns {Buckets}
 */
export function buckets(orders, first, last) {
  const span = Math.max(0, last - first);
  const size = SIZES.find((s) => span < MAX_BUCKETS * s) ?? DAY * Math.max(1, Math.ceil((span + 1) / DAY / MAX_BUCKETS));
  /** @type {'minute' | 'hour' | 'day'} */
  const unit = size < HOUR ? 'minute' : size < DAY ? 'hour' : 'day';
  const start = Math.floor(first / size) * size;
  const n = Math.max(1, Math.floor((last - start) / size) + 1);
  const counts = SEVERITIES.map(() => new Uint32Array(n));
  const totals = new Uint32Array(n);
  for (const {times, kinds} of orders) {
    for (let k = 0; k < times.length; k++) {
      const t = times[k];
      if (!(t >= first && t <= last)) continue;  // NaN too
      const b = Math.min(n - 1, Math.floor((t - start) / size));
      counts[kinds[k]][b]++;
      totals[b]++;
    }
  }
  let most = 0;
  for (const t of totals) most = Math.max(most, t);
  return {unit, size, start, counts, most};
}

/**
 * The earliest and the latest time from `from` to `to` (inclusive), or
 * null when no entry has one there.
 * @param {{times: Float64Array}[]} orders each engine's entries
 * @param {number} from
 * @param {number} to
 * @returns {[number, number] | null}
 */
export function spanWithin(orders, from, to) {
  let first = Infinity;
  let last = -Infinity;
  for (const {times} of orders) {
    for (const t of times) {
      if (!(t >= from && t <= to)) continue;  // NaN too
      if (t < first) first = t;
      if (t > last) last = t;
    }
  }
  return first <= last ? [first, last] : null;
}
