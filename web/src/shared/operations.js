// @ts-check
// The questions the page asks of the engines, each listed once, here: its
// name, its arguments and its reply (the types), what of its arguments the
// page hands over instead of copying (`transfer`, each an argument's name:
// a buffer, or an array of them), and, for the questions that one call of
// the engine answers, that call (`engine`). Everything else follows from
// this table: the names the page asks by (Op), the types of its requests
// (Ops), the page's client (page/engines/engine_content.js, which asks any
// of them by name), and the worker's dispatch (worker/kept_content.js):
// a question with an `engine` call is answered by it, its arguments copied
// into the engine's memory as its kinds say, its answer read by the reader
// of its name (worker/answer_readers.js); any other by the worker's own
// handler of the same name, which its type makes the worker have.

/**
 * An argument as an export takes it, after the run's handle: 'i32' and
 * 'f64' a number as it is, 'bool' 1 or 0; 'text' a string's UTF-8, copied
 * in and given as its place and its length.
 * @typedef {'i32' | 'f64' | 'bool' | 'text'} ArgKind
 * @typedef {{export: string, args: [string, ArgKind][], answer: string, textOnly?: {reply: unknown},
 *            gone?: string}} EngineCall
 *   the engine's export of that name, given the arguments named, in order;
 *   its answer (rifcat/answers.h) read by the reader `answer`. With
 *   `textOnly`, a section shown as a hex dump is not asked: its reply is
 *   `textOnly.reply`. With `gone`, a null answer means what it says
 *   (else, that the memory could not be had).
 */

/**
 * A question: its arguments A and its reply R, which the type alone
 * carries.
 * @template A, R
 * @typedef {{transfer?: string[], engine?: EngineCall, types?: [A, R]}} Operation
 */

/**
 * @typedef {import('./protocol.js').Row} Row
 * @typedef {import('./protocol.js').Layout} Layout
 * @typedef {import('./protocol.js').RowsReply} RowsReply
 * @typedef {import('./protocol.js').LinesReply} LinesReply
 * @typedef {import('./protocol.js').SearchReply} SearchReply
 * @typedef {import('./protocol.js').HitsReply} HitsReply
 * @typedef {import('./protocol.js').PairResult} PairResult
 * @typedef {import('./protocol.js').RedactChoices} RedactChoices
 * @typedef {import('./protocol.js').RedactedPart} RedactedPart
 * @typedef {import('./protocol.js').Redacted} Redacted
 * @typedef {import('./record_types.js').Records} Records
 * @typedef {import('./record_types.js').RecordChanges} RecordChanges
 * @typedef {import('./record_types.js').TablesHead} TablesHead
 * @typedef {import('./record_types.js').TablesProgress} TablesProgress
 * @typedef {import('./record_types.js').TableRow} TableRow
 * @typedef {import('./story_types.js').ClockLines} ClockLines
 * @typedef {import('./story_types.js').Stamp} Stamp
 * @typedef {import('./story_types.js').StorySummary} StorySummary
 * @typedef {import('./story_types.js').StoryQuery} StoryQuery
 * @typedef {import('./story_types.js').EntryFound} EntryFound
 * @typedef {import('./story_types.js').Groups} Groups
 * @typedef {import('./story_types.js').SectionClock} SectionClock
 * @typedef {import('./story_types.js').FileClock} FileClock
 * @typedef {import('./story_types.js').FactPlace} FactPlace
 * @typedef {import('./story_types.js').Orders} Orders
 * @typedef {import('./story_types.js').Merged} Merged
 * @typedef {import('./story_types.js').OutlineItem} OutlineItem
 * @typedef {import('./story_types.js').FindingFound} FindingFound
 */

// A section's records shown as tables are no longer kept by its engine.
const TABLES_GONE = 'The records of this section are no longer kept.';

// `key` is the section's number in the engine that keeps it; `keys` many
// of them, in the order answered.
export const OPERATIONS = Object.freeze({
  // A section's content: whether it shows as a hex dump, its bytes, all of
  // it, its rows at a width (indexed a slice a question, each a guess until
  // complete) with their bytes, the row of an offset, where a line starts,
  // its search and its lines.
  'binary': /** @type {Operation<{key: number}, boolean>} */ ({}),
  'bytes': /** @type {Operation<{key: number, offset: number, length: number}, Uint8Array>} */ ({}),
  'content': /** @type {Operation<{key: number}, Uint8Array>} */ ({}),
  'layout': /** @type {Operation<{key: number, width: number}, Layout>} */ ({}),
  'layout-more': /** @type {Operation<{key: number}, Layout | null>} */ ({}),
  'rows': /** @type {Operation<{key: number, first: number, count: number}, RowsReply | null>} */ ({}),
  'row-of': /** @type {Operation<{key: number, offset: number}, number>} */ ({}),
  'line-start': /** @type {Operation<{key: number, line: number}, number>} */ ({}),
  'search': /** @type {Operation<{keys: number[], pattern: Uint8Array, exact: boolean, cap: number},
      SearchReply>} */ ({}),
  'hits': /** @type {Operation<{key: number, pattern: Uint8Array, exact: boolean, skip: number, from: number,
      cap: number}, HitsReply>} */ ({}),
  'lines': /** @type {Operation<{key: number, first: number, count: number, clip: number}, LinesReply>} */ ({}),
  // The comparison with the other file's section, handed over.
  'unified': /** @type {Operation<{key: number, kind: 'pair' | 'removed' | 'added', other: Uint8Array,
      from: string, to: string}, Uint8Array | null>} */ ({transfer: ['other']}),
  'compare': /** @type {Operation<{key: number, other: Uint8Array, withRuns: boolean}, PairResult | null>} */ (
    {transfer: ['other']}),
  'compare-many': /** @type {Operation<{keys: number[], others: Uint8Array[]}, (PairResult | null)[]>} */ (
    {transfer: ['others']}),
  'read-many': /** @type {Operation<{keys: number[]}, Uint8Array[]>} */ ({}),
  'drop': /** @type {Operation<{key: number}, null>} */ ({}),
  // The story, a slice a question: what the sections say of the clock,
  // then the entries and facts; the log's queries, and the rules that put
  // the engines' parts together.
  'story-clock': /** @type {Operation<{keys: number[], budget?: number}, ClockLines[] | null>} */ ({}),
  'story-clock-more': /** @type {Operation<{budget?: number}, ClockLines[] | null>} */ ({}),
  'story': /** @type {Operation<{keys: number[], clock: Stamp | null, budget?: number},
      StorySummary | null>} */ ({}),
  'story-more': /** @type {Operation<{budget?: number}, StorySummary | null>} */ ({}),
  'story-match': /** @type {Operation<StoryQuery, Uint32Array>} */ ({}),
  'story-rows': /** @type {Operation<{places: number[]}, EntryFound[]>} */ ({}),
  'story-groups': /** @type {Operation<StoryQuery, Groups>} */ ({}),
  'groups-merge': /** @type {Operation<{parts: Groups[]}, Groups>} */ ({}),
  'story-choose-clock': /** @type {Operation<{said: SectionClock[]}, FileClock>} */ ({}),
  'story-choose-facts': /** @type {Operation<{facts: FactPlace[]}, number[]>} */ ({}),
  'story-merge': /** @type {Operation<Orders, Merged>} */ ({transfer: ['times', 'sections']}),
  'findings-part': /** @type {Operation<{keys: number[], positions: number[]}, Uint8Array>} */ ({}),
  'findings': /** @type {Operation<{parts: Uint8Array[],
      version: {value: string, section: number, line: number} | null}, FindingFound[]>} */ ({}),
  // A section's menu paths, when it is an export.
  'outline': /** @type {Operation<{key: number}, OutlineItem[]>} */ ({
    engine: {export: 'rifcat_story_outline', args: [['key', 'i32']], answer: 'outline', textOnly: {reply: []}},
  }),
  // A section's records (what RouterOS printed, as data), their form told
  // at once from its start, and the records as tables, which the engine
  // keeps: read a `budget` of the text a question, then a table's rows that
  // pass a filter in a column's order, and their cells.
  'records': /** @type {Operation<{key: number}, Records | null>} */ ({
    engine: {export: 'rifcat_records', args: [['key', 'i32']], answer: 'records', textOnly: {reply: null}},
  }),
  'record-changes': /** @type {Operation<{key: number, other: Uint8Array, name: string}, RecordChanges>} */ ({}),
  'record-form': /** @type {Operation<{key: number}, string>} */ ({
    engine: {export: 'rifcat_record_form', args: [['key', 'i32']], answer: 'record-form', textOnly: {reply: ''}},
  }),
  'table-open': /** @type {Operation<{key: number, budget: number}, TablesHead | TablesProgress>} */ ({
    engine: {export: 'rifcat_table_open', args: [['key', 'i32'], ['budget', 'f64']], answer: 'table-open',
      textOnly: {reply: {form: '', tables: [], flags: []}}},
  }),
  'table-rows': /** @type {Operation<{key: number, table: number, sort: number, ascending: boolean,
      filter: string}, number>} */ ({
    engine: {export: 'rifcat_table_rows', args: [['key', 'i32'], ['table', 'i32'], ['sort', 'i32'],
      ['ascending', 'bool'], ['filter', 'text']], answer: 'table-rows', gone: TABLES_GONE},
  }),
  'table-cells': /** @type {Operation<{key: number, first: number, count: number}, TableRow[]>} */ ({
    engine: {export: 'rifcat_table_cells', args: [['key', 'i32'], ['first', 'i32'], ['count', 'i32']],
      answer: 'table-cells', gone: TABLES_GONE},
  }),
  // A redacted copy, to an engine of its own, a part at a time: where to
  // cut the file (which goes back), what each part teaches (from a copy of
  // it), each part's copy with what every part taught, in file order, and
  // the last section from what the parts said.
  'redact-cuts': /** @type {Operation<{file: ArrayBuffer, parts: number}, {cuts: number[], file: ArrayBuffer}>} */ (
    {transfer: ['file']}),
  'redact-learn': /** @type {Operation<{file: ArrayBuffer, choices: RedactChoices},
      {failure: string | null, taught: Uint8Array}>} */ ({}),
  'redact': /** @type {Operation<{file: ArrayBuffer, key: Uint8Array, keyFile: boolean, choices: RedactChoices,
      taught: Uint8Array}, RedactedPart>} */ ({transfer: ['file']}),
  'redact-finish': /** @type {Operation<{choices: RedactChoices, said: Uint8Array}, Redacted>} */ ({}),
});

/**
 * @typedef {keyof typeof OPERATIONS} OpName
 * @typedef {{[K in OpName]: (typeof OPERATIONS)[K] extends Operation<infer A, infer R> ? [A, R] : never}} Ops
 *   each question's arguments and its reply
 * @typedef {{[K in OpName]: {op: K, args: Ops[K][0]}}[OpName]} Request
 *   a request as the worker takes it: one op with its own arguments
 */

/**
 * An op's name as a constant's: 'row-of' as ROW_OF.
 * @template {string} S
 * @typedef {S extends `${infer A}-${infer B}` ? `${Uppercase<A>}_${Screaming<B>}` : Uppercase<S>} Screaming
 */

// The names the page asks by: Op.ROW_OF for 'row-of'.
/** @type {{readonly [K in OpName as Screaming<K>]: K}} */
export const Op = /** @type {any} */ (Object.freeze(Object.fromEntries(
    Object.keys(OPERATIONS).map((name) => [name.toUpperCase().replace(/-/g, '_'), name]))));

/**
 * What of `args` goes to the worker transferred, as OPERATIONS says of `op`.
 * @param {OpName} op
 * @param {Record<string, unknown>} args
 * @returns {Transferable[]}
 */
export function transferOf(op, args) {
  /** @type {{transfer?: string[]}} */
  const row = OPERATIONS[op];
  return (row.transfer ?? []).flatMap((name) => {
    const value = args[name];
    const buffers = Array.isArray(value) ? value : [value];
    return buffers.map((b) => (b instanceof ArrayBuffer ? b : /** @type {Uint8Array} */ (b).buffer));
  });
}
