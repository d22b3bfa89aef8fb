// @ts-check
// The page's UI state, in one place: what is selected, filtered, searched
// and toggled. Whoever changes it says so here, and whoever draws it hears
// which keys changed.

/**
 * @typedef {{
 *   selected: number,   // the index of the section shown, or -1
 *   filter: string,     // the filter box's text
 *   wrap: boolean,      // long lines wrapped
 *   query: string,      // the search box's text, once searched
 *   matchCase: boolean,
 *   help: boolean,      // the help is open
 * }} UiState
 * @typedef {(changed: Set<keyof UiState>) => void} Listener
 */

export class Store {
  constructor() {
    /** @type {UiState} */
    this.state = {selected: -1, filter: '', wrap: false, query: '', matchCase: false, help: false};
    /** @type {Listener[]} */
    this.listeners = [];
  }

  /** @param {Partial<UiState>} patch */
  update(patch) {
    /** @type {Set<keyof UiState>} */
    const changed = new Set();
    for (const key of /** @type {(keyof UiState)[]} */ (Object.keys(patch))) {
      if (this.state[key] !== patch[key]) changed.add(key);
    }
    if (changed.size === 0) return;
    this.state = {...this.state, ...patch};
    for (const listen of this.listeners) listen(changed);
  }

  /** @param {Listener} listen */
  subscribe(listen) {
    this.listeners.push(listen);
  }
}
