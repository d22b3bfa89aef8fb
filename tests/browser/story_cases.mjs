// What the viewer must tell of story.rif (make-web-cases), for the story's
// tests in every browser: the log comes before the clock, and holds every
// time form, a line that goes on, CR LF and the turn of the year; the facts
// are in two sections and an export; a binary and a failed section hold
// none.
import {cases} from './harness.mjs';

export const storyFile = `${cases}/story.rif`;

export const expectedStory = {
  entries: 8,
  severities: {critical: 1, error: 2, warning: 1, info: 3, debug: 1, other: 0},
  first: '2024-02-29T10:00:00',
  last: '2025-01-02T00:20:00',
  clock: '2025-01-02T00:30:00',
  facts: {
    'uptime': {value: '3d4h12m51s', section: 2, line: 1},
    'version': {value: '7.16.2 (stable)', section: 2, line: 2},
    'board-name': {value: 'RB5009UG+S+', section: 2, line: 3},
    'cpu-load': {value: '3%', section: 2, line: 4},
    'software-id': {value: 'AB12-CD34', section: 7, line: 2},
    'model': {value: 'RB5009UG+S+', section: 7, line: 3},
    'serial-number': {value: 'HE08ABCDE', section: 7, line: 4},
  },
};

// [section, line, time] of each entry, in the log's order.
export const expectedOrder = [
  [1, 6, '2024-02-29T10:00:00'], [1, 7, '2024-11-05T08:00:00'], [1, 1, '2024-12-30T23:59:00'],
  [1, 2, '2025-01-01T00:00:05'], [1, 8, '2025-01-02T00:10:00'], [5, 1, '2025-01-02T00:15:00'],
  [5, 3, '2025-01-02T00:16:00'], [1, 9, '2025-01-02T00:20:00'],
];

// Queries, and the [section, line] of what each finds.
export const queries = [
  [{severities: ['critical', 'error']}, [[1, 2], [1, 8], [5, 1]]],
  [{topics: ['ospf']}, [[5, 1], [5, 3]]],
  [{topics: ['system', 'info']}, [[1, 6], [1, 1]]],
  [{text: 'STATE full'}, [[5, 1]]],
  [{text: 'kernel failure'}, [[1, 2]]],
  [{from: '2025-01-01T00:00:05', to: '2025-01-02T00:15:00'}, [[1, 2], [1, 8], [5, 1]]],
  [{severities: ['info'], from: '2024-12-01T00:00:00'}, [[1, 1], [5, 3]]],
];
