// @ts-check
// The records of a section as the engine gives them to the page, and what
// changed between a section's records in two files.

/**
 * @typedef {{line: number, index: number | null, flags: string, comment: string | null, note: string | null,
 *            menu: string | null, verb: string | null, target: string | null, fields: [string, string | null][],
 *            offset: number, orders: [number, number][]}} RecordOf
 *   a row, an item or an export's command: its first line (from 1) and
 *   where it starts in the content, and each field's [kind, order] as the
 *   Table view sorts them
 * @typedef {{form: string, flags: [string, string][], header: string[], records: RecordOf[]}} Records
 * @typedef {{kind: 'added' | 'removed' | 'changed', identity: string, lineBefore: number, lineAfter: number,
 *            fields: {key: string, before: string | null, after: string | null}[]}} RecordChange
 *   a line 0 where the record is not
 * @typedef {{changes: RecordChange[], text: string}} RecordChanges
 */

export {};
