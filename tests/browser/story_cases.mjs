// What the viewer must tell of story.rif (make-web-cases), for the story's
// tests in every browser: the log comes before the clock, and holds every
// time form, a line that goes on, CR LF and the turn of the year; the facts
// are in two sections and an export; a binary and a failed section hold
// none. The Python module's tests check the same file against the same
// expectations.
import {readFileSync} from 'node:fs';

import {cases} from './harness.mjs';

export const storyFile = `${cases}/story.rif`;

const expected = JSON.parse(readFileSync(new URL('../story_expected.json', import.meta.url), 'utf8'));

export const expectedStory = expected.story;

// [section, line, time] of each entry, in the log's order.
export const expectedOrder = expected.order;

// Queries, and the [section, line] of what each finds.
export const queries = expected.queries;

// What findings.rif shows to be wrong, in order, as the Python module's
// tests expect it too.
export const findingsFile = `${cases}/findings.rif`;
export const expectedFindings =
  JSON.parse(readFileSync(new URL('../findings_expected.json', import.meta.url), 'utf8')).findings;
