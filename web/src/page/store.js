// @ts-check
// The page's UI state, in one place: what is selected, filtered and
// toggled. The views read it from here as they draw; whoever changes it
// does so through update().

/**
 * @typedef {{
 *   selected: number,   // the index of the section shown, or -1
 *   filter: string,     // the filter box's text
 *   wrap: boolean,      // long lines wrapped
 * }} UiState
 */

export class Store {
  constructor() {
    /** @type {UiState} */
    this.state = {selected: -1, filter: '', wrap: false};
  }

  /** @param {Partial<UiState>} patch */
  update(patch) {
    this.state = {...this.state, ...patch};
  }
}
