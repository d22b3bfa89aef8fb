// @ts-check
// The timeline's buckets: the entries with a time counted by severity in
// buckets that fit the span, minutes, hours or days, at most MAX_BUCKETS.
import {SEVERITIES} from '../shared/protocol.js';

export const MAX_BUCKETS = 120;
const MINUTE = 60;
const HOUR = 3600;
const DAY = 86400;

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
  /** @type {'minute' | 'hour' | 'day'} */
  let unit = 'day';
  let size = DAY;
  if (span < MAX_BUCKETS * MINUTE) {
    unit = 'minute';
    size = MINUTE;
  } else if (span < MAX_BUCKETS * HOUR) {
    unit = 'hour';
    size = HOUR;
  } else {
    size = DAY * Math.max(1, Math.ceil(span / DAY / MAX_BUCKETS));
  }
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
