// @ts-check
// What a comparison says of the findings: those new in B, those gone from
// A, and how many both files have; a finding is the same in both when its
// id and its subject are (findings.h).
import {appendSafe, element} from '../dom/dom.js';
import {FINDING_MARK} from '../views/findings_view.js';

/**
 * @typedef {import('../../shared/story_types.js').FindingFound} Finding
 * @typedef {{added: Finding[], gone: Finding[], kept: number}} Compared
 *   `added` B's that A lacks, `gone` A's that B lacks, in their order
 */

/**
 * @param {Finding[]} a
 * @param {Finding[]} b
 * @returns {Compared}
 */
export function compareFindings(a, b) {
  const key = (/** @type {Finding} */ f) => f.id + '\u0000' + f.subject;
  const inA = new Set(a.map(key));
  const inB = new Set(b.map(key));
  return {added: b.filter((f) => !inA.has(key(f))), gone: a.filter((f) => !inB.has(key(f))),
    kept: b.filter((f) => inA.has(key(f))).length};
}

export class CompareFindings {
  /**
   * @param {{a: import('../story/findings.js').Findings, b: import('../story/findings.js').Findings}} findings
   *   of file A and of file B
   */
  constructor(findings) {
    this.findings = findings;
    this.el = element('compare-findings');
    this.asked = 0;
    /** @type {Compared | string | null} the last comparison, or why it failed */
    this.last = null;
  }

  clear() {
    this.asked++;
    this.last = null;
    this.el.replaceChildren();
    this.el.hidden = true;
  }

  // Compares the findings of A and B, once both are decoded.
  async run() {
    const asked = ++this.asked;
    this.el.hidden = false;
    this.el.textContent = 'Findings: reading them in both files…';
    /** @type {Compared | string} */
    let compared;
    try {
      const [a, b] = await Promise.all([this.findings.a.find(), this.findings.b.find()]);
      compared = compareFindings(a, b);
    } catch (error) {
      compared = /** @type {Error} */ (error).message;
    }
    if (asked !== this.asked) return;
    this.last = compared;
    this.draw(compared);
  }

  /** @param {Compared | string} compared */
  draw(compared) {
    this.el.replaceChildren();
    if (typeof compared === 'string') {
      this.el.textContent = 'The findings could not be compared: ' + compared;
      return;
    }
    const {added, gone, kept} = compared;
    const head = document.createElement('p');
    head.textContent = added.length + gone.length + kept === 0 ? 'Findings: none in either file.' :
      'Findings: ' + added.length + ' new in B, ' + gone.length + ' gone from A, ' + kept + ' in both.';
    this.el.append(head);
    for (const [words, list, className] of /** @type {const} */ ([['New in B', added, 'added'],
      ['Gone from A', gone, 'gone']])) {
      if (list.length === 0) continue;
      const p = document.createElement('p');
      p.className = 'compare-findings-' + className;
      p.append(words + ': ');
      list.forEach((f, k) => {
        if (k > 0) p.append('; ');
        const item = document.createElement('span');
        item.className = 'finding-' + f.severity;
        item.dataset.id = f.id;
        appendSafe(item, FINDING_MARK[f.severity] + ' ' + f.title + ' (' + f.id + ')');
        p.append(item);
      });
      this.el.append(p);
    }
  }
}
