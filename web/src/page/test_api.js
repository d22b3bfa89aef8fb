// @ts-check
// window.rifcatViewer: what the tests and the benchmarks ask of the page,
// each answer settling once the page is done with it.
import {Op} from '../shared/protocol.js';

/**
 * @param {{files: import('./files/files.js').Files, a: import('./files/file_session.js').FileSession,
 *          compare: import('./compare/compare_mode.js').CompareMode,
 *          search: import('./search/search_controller.js').SearchController,
 *          story: import('./story/story.js').Story, findings: import('./story/findings.js').Findings, pool: {size: number, inflater: boolean, textPieces: number},
 *          workers: import('./engines/workers.js').Workers}} app
 */
export function testApi({files, a, compare, search, story, findings, pool, workers}) {
  return {
    // Settles once the spare engines the page makes while it waits are made.
    workersReady: () => workers.ready(),
    // Opens a file (a Uint8Array, Blob or File); settles when it is done.
    open: (/** @type {Uint8Array | Blob} */ data) => files.open(data),
    // Exactly what `rifcat FILE` prints.
    report: () => files.report(),
    sections: () => a.model.summaries(),
    /**
     * The records of section `index` (from 1) of the file open, as plain
     * data, or null when it has none or its content is not kept.
     * @param {number} index
     */
    async records(index) {
      await a.done;
      const s = a.model.sections[index - 1];
      if (!s) throw new Error('The file has no section ' + index + '.');
      /** @type {import('../shared/record_types.js').Records | null} */
      const records = s.engine >= 0 ? await a.content.of(s, Op.RECORDS, {}) : null;
      // The model as the module gives it: the page's own fields left out.
      return records && {...records, records: records.records.map(({offset, orders, ...r}) => r)};
    },
    /**
     * Runs the search box's search for `query`; resolves to the hits counted
     * and each section's count, in file order, once every section has been
     * searched (the first hit is shown after that).
     * @param {string} query
     * @param {{matchCase?: boolean}} [options]
     */
    async search(query, options = {}) {
      const generation = a.generation;
      await a.done;
      if (a.generation !== generation) throw new Error('Another file was opened meanwhile.');
      search.setQuery(query);
      search.matchCase.checked = options.matchCase ?? false;
      await search.start();
      const file = search.file();
      if (file.search.failure !== null) throw new Error(file.search.failure);
      return {total: file.search.total, sections: file.search.perSection(file.model.sections.length)};
    },
    // The story of the file open: its entries by severity, their first and
    // last times, its clock and its facts.
    story: () => story.summary(),
    // What is wrong with the router: the findings, errors first, each with
    // its evidence (sections by their positions, from 1).
    findings: () => findings.find(),
    // What the comparison says of the findings, once it has: those new in
    // B, those gone from A, and how many both have; null before.
    comparedFindings: () => compare.findings.last,
    // The entries that match, in time order: how many, and the first 100.
    entries: (/** @type {import('./story/story.js').Query} */ query) => story.entries(query),
    // Compares the file open with `data`; settles once every row has its status.
    compareWith: (/** @type {Uint8Array | Blob} */ data) => files.compareWith(data),
    // The comparison's rows, each changed pair with what changed in its records.
    comparison: async () => {
      const session = compare.session;
      const rows = compare.rowsNow();
      if (!session) return rows;
      const changes = await Promise.all(session.rows.map((row) => session.recordChanges(row)));
      return rows.map((row, k) => ({...row, records: changes[k]?.changes ?? null}));
    },
    closeComparison: () => files.close(),
    // The unified diff that Save diff saves, as bytes.
    diff: async () => new Uint8Array(await (await files.unifiedDiff()).arrayBuffer()),
    get state() {
      return a.model.state;
    },
    // 'none', or the comparison's: 'loading' (file B), 'comparing', 'done'.
    get comparing() {
      return compare.state();
    },
    // Whether the files opened next may have their large sections inflated
    // by the browser's own inflater.
    get browserInflater() {
      return pool.inflater;
    },
    set browserInflater(on) {
      pool.inflater = Boolean(on);
    },
    // The size of the pieces in which the files opened next hand a large
    // section's text to its engine while it is framed; 0 for none.
    get textPieces() {
      return pool.textPieces;
    },
    set textPieces(bytes) {
      pool.textPieces = Math.max(0, Math.floor(Number(bytes) || 0));
    },
    // How many sections of the file open the browser's own inflater inflated.
    get inflatedByBrowser() {
      return a.pool?.inflated ?? 0;
    },
    // The number of decoding engines for the files opened next.
    get poolSize() {
      return pool.size;
    },
    set poolSize(n) {
      pool.size = Math.max(1, Math.floor(n));
    },
  };
}
