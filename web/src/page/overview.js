// @ts-check
// Tells file A's story once it is decoded: reads it (story.js), with the
// latest critical and error entries and the timeline's buckets, into the
// store for the overview to draw; and goes to the line a fact or an entry
// links to.
import {buckets} from './timeline.js';
import {secondsOf} from './story.js';

// The latest critical and error entries shown.
export const LATEST = 10;

export class Overview {
  /**
   * @param {{store: import('./store.js').Store, a: import('./file_session.js').FileSession,
   *          story: import('./story.js').Story, selection: import('./selection.js').Selection,
   *          view: import('./content_view.js').ContentView, draw: () => void}} wiring
   */
  constructor(wiring) {
    this.w = wiring;
  }

  // Another file: nothing told yet.
  reset() {
    this.w.store.update({overview: {state: 'none'}});
  }

  // Reads the story of the file open, which is decoded.
  async tell() {
    const {store, a, story, draw} = this.w;
    const generation = a.generation;
    store.update({overview: {state: 'reading'}});
    draw();
    try {
      const told = await story.tell();
      const latest = await story.latest({severities: ['critical', 'error']}, LATEST);
      if (a.generation !== generation) return;
      const {first, last} = told.summary;
      store.update({overview: {state: 'told', summary: told.summary, offsets: told.offsets, latest,
        buckets: first && last ? buckets(told.times, told.kinds, secondsOf(first), secondsOf(last)) : null}});
    } catch (error) {
      if (a.generation !== generation) return;
      store.update({overview: {state: 'failed', message: /** @type {Error} */ (error).message}});
    }
    draw();
  }

  /**
   * Shows section `section` (from 1) at the line that starts at `offset`.
   * @param {number} section
   * @param {number} offset
   */
  async go(section, offset) {
    if (await this.w.selection.select(section - 1)) await this.w.view.reveal(offset);
  }
}
