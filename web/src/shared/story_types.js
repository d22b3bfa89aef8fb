// @ts-check
// What the page and the worker say to each other of a file's story: its
// clock, its entries and facts, the log's queries and what they find.

/**
 * @typedef {[number, number, number, number, number, number]} Stamp
 *   year, month, day, hour, minute, second
 * @typedef {{date: Stamp | null, time: Stamp | null, exportHeader: Stamp | null}} ClockLines
 *   what a section says of the file's clock (story.h's ClockLines)
 * @typedef {{section: number, key: string, line: number, offset: number, value: string,
 *            identity: string}} FactFound `section` from 0; `identity` story.h's factIdentity
 * @typedef {{entries: number, severities: number[], first: number, last: number, untimed: number,
 *            beforeClock: number, firstSet: number, facts: FactFound[], times: Float64Array,
 *            sections: Int32Array, kinds: Uint8Array}} StorySummary
 *   the times as seconds (story.h's secondsOf), NaN for none; counts with
 *   no time and from before the clock was set, the first after; `times`,
 *   `sections` and `kinds` (severities) each entry's, in the engine's order
 *   (story_index.h)
 * @typedef {{section: number, line: number, offset: number, time: number, severity: number,
 *            written: string, topics: string, message: string}} EntryFound
 *   `offset` where its first line starts in its section's content
 * @typedef {{path: string, line: number, offset: number, lines: number}} OutlineItem
 *   a menu path of an export, and the lines after it
 * @typedef {{severities: number, topics: string[], text: string, from: string | null,
 *            to: string | null, shape: string | null}} StoryQuery
 *   `severities` a bit for each severity, from 0 for critical; `from` and
 *   `to` bounds as a person writes them, read by the engine; `shape` a message's, or null
 * @typedef {{section: number, lines: ClockLines}} SectionClock
 *   what a section says of the clock, with its number in file order
 * @typedef {{clock: Stamp | null, text: string | null, section: number}} FileClock
 *   the file's clock, as text (yyyy-mm-ddTHH:MM:SS), and the number of the
 *   section it was taken from (-1 for none)
 * @typedef {{section: number, key: string, line: number}} FactPlace
 *   a fact found, by its section's number in file order
 * @typedef {{sizes: number[], times: Float64Array, sections: Int32Array}} Orders
 *   the engines' orders, one after another: how many entries each has, and
 *   each entry's time (NaN for none) and section
 * @typedef {{engine: Uint8Array, place: Uint32Array}} Merged
 *   the merged order: for each entry its engine (by its place among the
 *   orders) and its place in that engine's order
 * @typedef {import('./message_groups.js').Groups} Groups
 * @typedef {{id: string, severity: 'error' | 'warning' | 'info', title: string, detail: string,
 *            total: number, subject: string, evidence: {section: number, line: number}[]}} FindingFound
 *   what is wrong with the router (findings.h): `evidence` the places that
 *   show it (sections by their positions), of `total` in all; `subject`
 *   what it is about, for a rule that finds one for each
 * @typedef {{
 *   'story-clock': [{keys: number[], budget?: number}, ClockLines[] | null],
 *   'story-clock-more': [{budget?: number}, ClockLines[] | null],
 *   'story': [{keys: number[], clock: Stamp | null, budget?: number}, StorySummary | null],
 *   'story-more': [{budget?: number}, StorySummary | null],
 *   'story-match': [StoryQuery, Uint32Array],
 *   'story-rows': [{places: number[]}, EntryFound[]],
 *   'story-groups': [StoryQuery, Groups],
 *   'groups-merge': [{parts: Groups[]}, Groups],
 *   'story-choose-clock': [{said: SectionClock[]}, FileClock],
 *   'story-choose-facts': [{facts: FactPlace[]}, number[]],
 *   'story-merge': [Orders, Merged],
 *   'outline': [{key: number}, OutlineItem[]],
 *   'findings-part': [{keys: number[], positions: number[]}, Uint8Array],
 *   'findings': [{parts: Uint8Array[], version: {value: string, section: number, line: number} | null},
 *                FindingFound[]],
 * }} StoryOps
 *   the requests of the story, as protocol.js's Ops
 */

export {};
