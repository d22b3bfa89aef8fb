// @ts-check
// The records of a section as the engine gives them to the page, and what
// changed between a section's records in two files.

/**
 * @typedef {{line: number, index: number | null, flags: string, comment: string | null, note: string | null,
 *            menu: string | null, verb: string | null, target: string | null, fields: [string, string | null][],
 *            lines: number[], offset: number, orders: [number, number][]}} RecordOf
 *   a row, an item or an export's command: its first line (from 1) and
 *   where it starts in the content, the line of each field (where its key
 *   stands), and each field's [kind, order] as the Table view sorts them
 * @typedef {{form: string, flags: [string, string][], header: string[], records: RecordOf[]}} Records
 * @typedef {{kind: 'added' | 'removed' | 'changed', identity: string, lineBefore: number, lineAfter: number,
 *            fields: {key: string, before: string | null, after: string | null}[]}} RecordChange
 *   a line 0 where the record is not
 * @typedef {{changes: RecordChange[], text: string}} RecordChanges
 * @typedef {{kind: number, key: string, width: number}} TableColumn
 *   `kind` the engine's ColumnKind (0 the index, 1 the flags, 2 the verb,
 *   3 the target, 4 the comment, 5 the note, 6 a field); `width` in characters
 * @typedef {{name: string, records: number, columns: TableColumn[]}} TableInfo
 *   a table: an export's menu (or '' for the only one), its records, its columns
 * @typedef {{form: string, tables: TableInfo[], flags: [string, string][]}} TablesHead
 * @typedef {{read: number, size: number}} TablesProgress
 *   how much of the section's text its records were read from, in bytes
 * @typedef {{line: number, offset: number, flags: string, cells: string[]}} TableRow
 * @typedef {{
 *   'records': [{key: number}, Records | null],
 *   'record-changes': [{key: number, other: Uint8Array, name: string}, RecordChanges],
 *   'record-form': [{key: number}, string],
 *   'table-open': [{key: number, budget: number}, TablesHead | TablesProgress],
 *   'table-rows': [{key: number, table: number, sort: number, ascending: boolean, filter: string}, number],
 *   'table-cells': [{key: number, first: number, count: number}, TableRow[]],
 * }} RecordOps
 *   the requests of records, as protocol.js's Ops
 */

export {};
