// @ts-check
// The overview's findings: what is wrong with the router, errors first,
// each with its title, what it means, and the places that show it, each a
// link to its line.
import {appendSafe} from '../dom/dom.js';
import {label} from '../sections/model.js';

/**
 * @typedef {import('../../shared/story_types.js').FindingFound} Finding
 */

/**
 * The name of each section that findings show, as the list has it, with
 * its occurrence after the first of its name ("log print #2"), as the
 * comparison's list has it.
 * @param {Finding[]} findings
 * @param {import('../sections/model.js').Model} model
 * @returns {Map<number, string>}
 */
function placeNames(findings, model) {
  const shown = new Set(findings.flatMap((f) => f.evidence.map((p) => p.section)));
  /** @type {Map<string, number>} */
  const seen = new Map();
  /** @type {Map<number, string>} */
  const names = new Map();
  model.sections.forEach((s, k) => {
    const name = label(s);
    const n = (seen.get(name) ?? 0) + 1;
    seen.set(name, n);
    if (shown.has(k + 1)) names.set(k + 1, n > 1 ? name + ' #' + n : name);
  });
  return names;
}

// A finding's severity, as a mark beside its colour.
export const FINDING_MARK = Object.freeze({error: '\u2716', warning: '\u25B2', info: '\u25CF'});

/**
 * Draws `findings` into `parent`: null while they are read, a message when
 * they could not be.
 * @param {HTMLElement} parent
 * @param {Finding[] | string | null} findings
 * @param {import('../sections/model.js').Model} model file A
 */
export function drawFindings(parent, findings, model) {
  const box = document.createElement('section');
  box.className = 'findings';
  box.setAttribute('aria-labelledby', 'findings-heading');
  const h = document.createElement('h3');
  h.id = 'findings-heading';
  h.textContent = 'Findings';
  box.append(h);
  parent.append(box);
  const say = (/** @type {string} */ text, /** @type {string} */ className = '') => {
    const p = document.createElement('p');
    p.className = className;
    p.textContent = text;
    box.append(p);
  };
  if (findings === null) return say('Looking for what is wrong with the router…');
  if (typeof findings === 'string') return say('The findings could not be read: ' + findings, 'error');
  if (findings.length === 0) {
    return say('None: no rule found anything wrong in what this file shows. A rule that cannot see what it ' +
      'needs finds nothing, so a file with few sections says little.');
  }
  const counts = ['error', 'warning', 'info'].map((s) => [s, findings.filter((f) => f.severity === s).length])
      .filter(([, n]) => n > 0).map(([s, n]) => n + ' ' + s + (n === 1 ? '' : s === 'info' ? '' : 's'));
  say((findings.length === 1 ? '1 finding' : findings.length + ' findings') + ': ' + counts.join(', ') + '.',
      'findings-counts');
  const names = placeNames(findings, model);
  const list = document.createElement('ul');
  list.className = 'finding-list';
  for (const f of findings) {
    const item = document.createElement('li');
    item.className = 'finding finding-' + f.severity;
    item.dataset.id = f.id;
    const head = document.createElement('div');
    head.className = 'finding-head';
    const sev = document.createElement('span');
    sev.className = 'sev';
    sev.textContent = FINDING_MARK[f.severity] + ' ' + f.severity;
    const title = document.createElement('span');
    title.className = 'finding-title';
    appendSafe(title, f.title);
    const id = document.createElement('code');
    id.className = 'finding-id';
    id.textContent = f.id;
    head.append(sev, ' ', title, ' ', id);
    const detail = document.createElement('p');
    detail.className = 'finding-detail';
    appendSafe(detail, f.detail);
    item.append(head, detail);
    if (f.evidence.length > 0) {
      const where = document.createElement('p');
      where.className = 'finding-evidence';
      where.append('Shown at ');
      f.evidence.forEach((p, k) => {
        if (k > 0) where.append(', ');
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'jump-line';
        b.dataset.section = String(p.section);
        b.dataset.line = String(p.line);
        b.title = 'Section ' + p.section + ', line ' + p.line;
        appendSafe(b, (names.get(p.section) ?? 'section ' + p.section) + ':' + p.line);
        where.append(b);
      });
      if (f.total > f.evidence.length) {
        where.append(', and ' + (f.total - f.evidence.length).toLocaleString() + ' more (the latest are shown)');
      }
      item.append(where);
    }
    list.append(item);
  }
  box.append(list);
}
