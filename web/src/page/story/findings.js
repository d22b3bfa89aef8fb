// @ts-check
// The findings of a file: what is wrong with the router, each with the
// places that show it. The rules are the engines' C++ (findings.h): once
// the story is told, each engine gives the part its sections hold, and one
// of them finds from all the parts and the file's version. Asked once a
// story.
import {Op} from '../../shared/protocol.js';

/**
 * @typedef {import('../../shared/story_types.js').FindingFound} Finding
 */

export class Findings {
  /** @param {import('./story.js').Story} story the file's */
  constructor(story) {
    this.story = story;
    /** @type {{told: import('./story.js').Told, found: Promise<Finding[]>} | null} */
    this.asked = null;
  }

  /** @returns {Promise<Finding[]>} */
  async find() {
    const told = await this.story.tell();
    if (this.asked?.told !== told) {
      const found = this.read(told);
      this.asked = {told, found};
      // Asked again after a failure, they are read again.
      found.catch(() => {
        if (this.asked?.found === found) this.asked = null;
      });
    }
    return this.asked.found;
  }

  /**
   * @param {import('./story.js').Told} told
   * @returns {Promise<Finding[]>}
   */
  async read(told) {
    const content = this.story.file.content;
    const engines = [...this.story.byEngine()];
    if (engines.length === 0) return [];
    const parts = await Promise.all(engines.map(([engine, sections]) => content.background(engine,
        Op.FINDINGS_PART, {keys: sections.map((s) => s.key), positions: sections.map((s) => s.position)})));
    const fact = told.summary.facts.version;
    const version = fact ? {value: fact.value, section: fact.section, line: fact.line} : null;
    return content.background(engines[0][0], Op.FINDINGS, {parts, version});
  }
}
