// @ts-check
// The sections that pass the filter box, kept up to date as sections come:
// new ones are tested once, and only a new query tests them all again.
import {label} from './model.js';
import {lowerBound} from '../../shared/sorted.js';

/** @typedef {import('./model.js').Section} Section */

export class SectionFilter {
  constructor() {
    this.query = '';
    /** @type {number[]} indices into the sections, ascending */
    this.indices = [];
    this.seen = 0;  // sections tested so far
    /** @type {string[]} each section's name in lower case */
    this.lower = [];
    /** @type {Section[] | null} the sections tested, those of one file */
    this.sections = null;
  }

  /**
   * The sections of `sections` whose name holds `query`, in either case.
   * @param {Section[]} sections
   * @param {string} query
   */
  update(sections, query) {
    // Another file's sections are tested anew.
    if (sections !== this.sections || sections.length < this.lower.length) this.reset();
    this.sections = sections;
    for (let i = this.lower.length; i < sections.length; i++) {
      const s = sections[i];
      // The name as it is; only one that could not be read goes by its label.
      this.lower.push((s.name === null ? label(s) : s.name).toLowerCase());
    }
    const q = query.toLowerCase();
    if (q !== this.query) {
      this.query = q;
      this.indices = [];
      this.seen = 0;
    }
    for (let i = this.seen; i < sections.length; i++) {
      if (q === '' || this.lower[i].includes(q)) this.indices.push(i);
    }
    this.seen = sections.length;
    return this.indices;
  }

  reset() {
    this.query = '';
    this.indices = [];
    this.seen = 0;
    this.lower = [];
    this.sections = null;
  }

  /**
   * Where section `i` stands among those that pass, or -1.
   * @param {number} i
   */
  positionOf(i) {
    const k = lowerBound(this.indices, i);
    return this.indices[k] === i ? k : -1;
  }
}
