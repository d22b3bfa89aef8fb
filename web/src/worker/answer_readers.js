// @ts-check
// The readers of the engine's answers that one call gives
// (shared/operations.js names each by its answer), each reading the
// records of rifcat/answers.h in their order into what the page is sent.

/**
 * @typedef {import('./answer_fields.js').Fields} Fields
 * @typedef {import('../shared/record_types.js').Records} Records
 * @typedef {import('../shared/record_types.js').TablesHead} TablesHead
 * @typedef {import('../shared/record_types.js').TablesProgress} TablesProgress
 * @typedef {import('../shared/record_types.js').TableRow} TableRow
 * @typedef {import('../shared/story_types.js').OutlineItem} OutlineItem
 */

/**
 * The legend's flags: each a character and its name.
 * @param {Fields} f
 * @param {number} n
 */
function flagsOf(f, n) {
  return Array.from({length: n}, () => {
    const {character, name} = f.record('recordFlag');
    return /** @type {[string, string]} */ ([character, name]);
  });
}

/** @type {Readonly<Record<string, (f: Fields) => unknown>>} */
export const READERS = Object.freeze({
  /**
   * The menu paths of a section, when it is an export.
   * @returns {OutlineItem[]}
   */
  'outline': (f) => Array.from({length: f.count()}, () => f.record('outlineItem')),

  /**
   * A section's records (what RouterOS printed, as data), or null when it
   * has none.
   * @returns {Records | null}
   */
  'records': (f) => {
    const head = f.record('recordsHead');
    const flags = flagsOf(f, head.flags);
    const header = Array.from({length: head.header}, () => f.record('line').text);
    const records = Array.from({length: head.records}, () => {
      const {fields, index, ...record} = f.record('record');
      /** @type {[string, string | null][]} */
      const pairs = [];
      /** @type {number[]} */
      const lines = [];
      /** @type {[number, number][]} */
      const orders = [];
      for (let k = 0; k < fields; k++) {
        const {key, value, line, kind, order} = f.record('recordField');
        pairs.push([key, value]);
        lines.push(line);
        orders.push([kind, order]);
      }
      return {...record, index: Number.isNaN(index) ? null : index, fields: pairs, lines, orders};
    });
    return head.form === '' ? null : {form: head.form, flags, header, records};
  },

  /**
   * The form of the records a section holds, told from its start; '' for
   * none.
   * @returns {string}
   */
  'record-form': (f) => f.record('line').text,

  /**
   * How far the read of a section's records as tables is while some is
   * left, then its tables.
   * @returns {TablesHead | TablesProgress}
   */
  'table-open': (f) => {
    const progress = f.record('tableProgress');
    if (progress.read < progress.size) return progress;
    const head = f.record('tableHead');
    const flags = flagsOf(f, head.flags);
    const tables = Array.from({length: head.tables}, () => {
      const {name, records, columns} = f.record('tableInfo');
      return {name, records, columns: Array.from({length: columns}, () => f.record('tableColumn'))};
    });
    return {form: head.form, tables, flags};
  },

  /**
   * How many rows of the table chosen pass.
   * @returns {number}
   */
  'table-rows': (f) => f.count(),

  /**
   * Rows of those last chosen, with their cells.
   * @returns {TableRow[]}
   */
  'table-cells': (f) => Array.from({length: f.count()}, () => {
    const {cells, ...row} = f.record('tableRow');
    return {...row, cells: Array.from({length: cells}, () => f.record('line').text)};
  }),
});
