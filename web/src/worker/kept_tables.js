// @ts-check
// A section's records as tables, kept by the engine once asked for: their
// columns, the rows of one that pass a filter in a column's order, and the
// cells of the rows in sight.

/**
 * @typedef {import('./kept_content.js').KeptContent} KeptContent
 * @typedef {import('../shared/record_types.js').TablesHead} TablesHead
 * @typedef {import('../shared/record_types.js').TablesProgress} TablesProgress
 * @typedef {import('../shared/record_types.js').TableRow} TableRow
 */

const encoder = new TextEncoder();

export class KeptTables {
  /** @param {KeptContent} kept */
  constructor(kept) {
    this.kept = kept;
  }

  /**
   * The form of the records section `key` holds, told from its start; ''
   * when it has none, or is shown as a hex dump.
   * @param {number} key
   * @returns {string}
   */
  form(key) {
    if (!this.kept.isText(key)) return '';
    return this.kept.story.answer(this.kept.engine._rifcat_record_form(this.kept.fileHandle(), key),
        (f) => f.record('line').text);
  }

  /**
   * Reads the records of section `key` as tables, `budget` bytes of its
   * text a call (0 for all): how far it is while some is left, then its
   * tables; no form and no tables when it has none, or is shown as a hex
   * dump.
   * @param {number} key
   * @param {number} budget
   * @returns {TablesHead | TablesProgress}
   */
  open(key, budget) {
    if (!this.kept.isText(key)) return {form: '', tables: [], flags: []};
    const e = this.kept.engine;
    return this.kept.story.answer(e._rifcat_table_open(this.kept.fileHandle(), key, budget), (f) => {
      const progress = f.record('tableProgress');
      if (progress.read < progress.size) return progress;
      const head = f.record('tableHead');
      const flags = Array.from({length: head.flags}, () => {
        const {character, name} = f.record('recordFlag');
        return /** @type {[string, string]} */ ([character, name]);
      });
      const tables = Array.from({length: head.tables}, () => {
        const {name, records, columns} = f.record('tableInfo');
        return {name, records, columns: Array.from({length: columns}, () => f.record('tableColumn'))};
      });
      return {form: head.form, tables, flags};
    });
  }

  /**
   * Chooses a table of section `key` and its rows; how many pass.
   * @param {{key: number, table: number, sort: number, ascending: boolean, filter: string}} args
   * @returns {number}
   */
  rows({key, table, sort, ascending, filter}) {
    const e = this.kept.engine;
    const said = encoder.encode(filter);
    const p = e._malloc(Math.max(1, said.length));
    if (p === 0) throw new Error('out of memory');
    try {
      e.HEAPU8.set(said, p);
      const at = e._rifcat_table_rows(this.kept.fileHandle(), key, table, sort, ascending ? 1 : 0, p, said.length);
      if (at === 0) throw new Error('The records of this section are no longer kept.');
      return this.kept.story.answer(at, (f) => f.count());
    } finally {
      e._free(p);
    }
  }

  /**
   * The rows first..first+count-1 of those last chosen, with their cells.
   * @param {{key: number, first: number, count: number}} args
   * @returns {TableRow[]}
   */
  cells({key, first, count}) {
    const at = this.kept.engine._rifcat_table_cells(this.kept.fileHandle(), key, first, count);
    if (at === 0) throw new Error('The records of this section are no longer kept.');
    return this.kept.story.answer(at, (f) => Array.from({length: f.count()}, () => {
      const {cells, ...row} = f.record('tableRow');
      return {...row, cells: Array.from({length: cells}, () => f.record('line').text)};
    }));
  }
}
