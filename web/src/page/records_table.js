// @ts-check
// A section's records as the Table view lays them out: its tables (one, or
// one per menu of an export), each with its columns in printed order, and
// the rows that pass a filter in the order a column sorts them, by the
// kinds and orders that the engine gave each value.

/**
 * @typedef {import('../shared/protocol.js').Records} Records
 * @typedef {import('../shared/record_types.js').RecordOf} RecordOf
 * @typedef {{key: string, label: string, kind: 'index' | 'flags' | 'comment' | 'note' | 'verb' |
 *            'target' | 'field'}} Column
 * @typedef {{name: string, records: RecordOf[], columns: Column[], names: Map<string, string>}} Table
 *   `name` the export's menu, or '' for the only table; `names` the flags
 */

// A value's kind as the engine orders them; a blank sorts last.
const BLANK = 4;
const TEXT = 3;

/**
 * The tables of `records`: one per menu of an export, in order of first
 * appearance, else one.
 * @param {Records} records
 * @returns {Table[]}
 */
export function tablesOf(records) {
  const names = new Map(records.flags);
  if (records.form !== 'export') return [tableOf('', records.records, false, names)];
  /** @type {Map<string, RecordOf[]>} */
  const menus = new Map();
  for (const r of records.records) {
    const menu = r.menu ?? '';
    const list = menus.get(menu);
    if (list) list.push(r);
    else menus.set(menu, [r]);
  }
  return [...menus].map(([menu, list]) => tableOf(menu, list, true, names));
}

/**
 * @param {string} name
 * @param {RecordOf[]} records
 * @param {boolean} isExport
 * @param {Map<string, string>} names
 * @returns {Table}
 */
function tableOf(name, records, isExport, names) {
  /** @type {Column[]} */
  const columns = [];
  const any = (/** @type {(r: RecordOf) => boolean} */ has) => records.some(has);
  if (any((r) => r.index !== null)) columns.push({key: '#', label: '#', kind: 'index'});
  if (any((r) => r.flags !== '')) columns.push({key: 'flags', label: 'Flags', kind: 'flags'});
  if (isExport) {
    columns.push({key: 'verb', label: 'Verb', kind: 'verb'});
    if (any((r) => r.target !== null)) columns.push({key: 'target', label: 'Target', kind: 'target'});
  }
  if (any((r) => r.comment !== null)) columns.push({key: 'comment', label: 'Comment', kind: 'comment'});
  if (any((r) => r.note !== null)) columns.push({key: 'note', label: 'Note', kind: 'note'});
  /** @type {Set<string>} */
  const keys = new Set();
  for (const r of records) for (const [key] of r.fields) keys.add(key);
  for (const key of keys) columns.push({key, label: key === '' ? '(text)' : key, kind: 'field'});
  return {name, records, columns, names};
}

/**
 * The text of a record's cell in `column`; its flags by their names.
 * @param {RecordOf} r
 * @param {Column} column
 * @param {Map<string, string>} [names]
 * @returns {string}
 */
export function cellText(r, column, names) {
  switch (column.kind) {
    case 'index':
      return r.index === null ? '' : String(r.index);
    case 'flags':
      return names ? [...r.flags].map((f) => names.get(f) ?? f).join(' ') : r.flags;
    case 'comment':
      return r.comment ?? '';
    case 'note':
      return r.note ?? '';
    case 'verb':
      return r.verb ?? '';
    case 'target':
      return r.target ?? '';
    default: {
      const k = r.fields.findIndex(([key]) => key === column.key);
      return k < 0 ? '' : (r.fields[k][1] ?? '');
    }
  }
}

/**
 * A record's [kind, order] in `column`: the engine's for a field, a number
 * for the index, text for the rest.
 * @param {RecordOf} r
 * @param {Column} column
 * @returns {[number, number]}
 */
function orderOf(r, column) {
  if (column.kind === 'index') return r.index === null ? [BLANK, 0] : [0, r.index];
  if (column.kind !== 'field') return [cellText(r, column) === '' ? BLANK : TEXT, 0];
  const k = r.fields.findIndex(([key]) => key === column.key);
  return k < 0 ? [BLANK, 0] : r.orders[k];
}

/**
 * The places of `table`'s records whose text holds `filter` (case aside),
 * sorted by column `sort` (its index among the columns; -1 for printed
 * order), ascending or not. Ties keep printed order.
 * @param {Table} table
 * @param {string} filter
 * @param {number} sort
 * @param {boolean} ascending
 * @returns {Uint32Array}
 */
export function rowsOf(table, filter, sort, ascending) {
  const needle = filter.trim().toLowerCase();
  const places = [];
  for (let i = 0; i < table.records.length; i++) {
    if (needle === '' || haystack(table, i).includes(needle)) places.push(i);
  }
  const column = table.columns[sort];
  if (column) {
    const records = table.records;
    const kinds = new Float64Array(records.length);
    const orders = new Float64Array(records.length);
    const texts = /** @type {string[]} */ ([]);
    for (const i of places) {
      [kinds[i], orders[i]] = orderOf(records[i], column);
      texts[i] = cellText(records[i], column);
    }
    const sign = ascending ? 1 : -1;
    places.sort((x, y) => {
      // Blanks stay last whichever way.
      if (kinds[x] !== kinds[y]) {
        if (kinds[x] === BLANK || kinds[y] === BLANK) return kinds[x] === BLANK ? 1 : -1;
        return sign * (kinds[x] - kinds[y]);
      }
      if (orders[x] !== orders[y]) return sign * (orders[x] - orders[y]);
      if (texts[x] !== texts[y]) return sign * (texts[x] < texts[y] ? -1 : 1);
      return x - y;
    });
  }
  return Uint32Array.from(places);
}

/** @type {WeakMap<Table, string[]>} each record's text, lower-cased, for the filter */
const texts = new WeakMap();

/**
 * @param {Table} table
 * @param {number} i
 */
function haystack(table, i) {
  let all = texts.get(table);
  if (!all) {
    all = [];
    texts.set(table, all);
  }
  if (all[i] === undefined) {
    all[i] = table.columns.map((c) => cellText(table.records[i], c, table.names)).join('\u0000').toLowerCase();
  }
  return all[i];
}
