// @ts-check
// The page's one animation-frame scheduler: work asked for by name runs once
// in the next frame, in the order first asked, however often it was asked.

export class Scheduler {
  /** @param {(frame: () => void) => unknown} requestFrame */
  constructor(requestFrame) {
    this.requestFrame = requestFrame;
    /** @type {Map<string, () => void>} */
    this.pending = new Map();
  }

  /**
   * @param {string} name
   * @param {() => void} work
   */
  schedule(name, work) {
    if (this.pending.size === 0) this.requestFrame(() => this.flush());
    this.pending.set(name, work);
  }

  // Runs what is pending now; what it asks for runs in the next frame.
  flush() {
    const work = [...this.pending.values()];
    this.pending.clear();
    for (const w of work) w();
  }
}
