// @ts-check
// The page around the views: dropping a file, the keys, the theme and the
// help.
import {button, element, input} from './dom/dom.js';

/**
 * A file dropped anywhere on the window is opened; `withShift` says
 * whether Shift was held as it was dropped.
 * @param {(file: File, withShift: boolean) => void} open
 */
export function wireDrop(open) {
  const drop = element('drop');
  let depth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    depth++;
    drop.hidden = false;
  });
  window.addEventListener('dragleave', () => {
    if (--depth <= 0) {
      depth = 0;
      drop.hidden = true;
    }
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    drop.hidden = true;
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) open(file, event.shiftKey);
  });
}

/** @param {Element | null} el */
const isTextBox = (el) => el instanceof HTMLTextAreaElement ||
    (el instanceof HTMLInputElement && !['checkbox', 'radio', 'file', 'button'].includes(el.type));

/**
 * Keys, when no text box has the focus: up and down or j and k move between
 * sections, Home and End go to the first and last (unless the focus is in
 * the pane or the help, which keep these keys), n and p go to the next
 * and previous change of a diff, / goes to the search box; Esc clears the
 * search box, closes the help, or stops the records read for the Table.
 * @param {{
 *   move: (step: number | 'first' | 'last') => void,
 *   change: (step: number) => void,
 *   clearSearch: () => void,
 *   closeHelp: () => boolean,
 *   cancelTable: () => boolean,
 * }} actions
 */
export function wireKeys(actions) {
  const search = input('search');
  const list = element('list');
  /** @type {Element | null} */
  let focusBeforeSearch = null;
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const target = document.activeElement;
    // A dialog has the keys to itself (and Esc closes it).
    if (target instanceof Element && target.closest('dialog[open]')) return;
    if (target === search && event.key === 'Escape') {
      event.preventDefault();
      actions.clearSearch();
      const back = focusBeforeSearch instanceof HTMLElement && focusBeforeSearch !== document.body &&
          document.contains(focusBeforeSearch) ? focusBeforeSearch : list;
      back.focus();
      return;
    }
    if (event.key === 'Escape' && actions.closeHelp()) return;
    if (event.key === 'Escape' && actions.cancelTable()) {
      event.preventDefault();
      return;
    }
    if (isTextBox(target)) return;
    /** @type {Record<string, number | 'first' | 'last'>} */
    const moves = {ArrowDown: 1, j: 1, ArrowUp: -1, k: -1, Home: 'first', End: 'last'};
    if (event.key in moves) {
      // What has the focus in the pane or the help scrolls with these, or
      // moves between its own links: the list's keys are the list's.
      if (target instanceof Element && target.closest('.content, #help')) return;
      event.preventDefault();
      actions.move(moves[event.key]);
    } else if (event.key === 'n' || event.key === 'p') {
      event.preventDefault();
      actions.change(event.key === 'n' ? 1 : -1);
    } else if (event.key === '/') {
      event.preventDefault();
      focusBeforeSearch = target;
      search.focus();
      search.select();
    }
  });
}

function storedTheme() {
  try {
    return localStorage.getItem('rifcat-theme');
  } catch {
    return null;  // storage not allowed here
  }
}

/** @param {string | null} theme */
function applyTheme(theme) {
  if (theme === 'light' || theme === 'dark') document.documentElement.dataset.theme = theme;
  else delete document.documentElement.dataset.theme;
}

// The light and dark themes follow the system's until the toggle is used;
// the choice is remembered where the browser allows storage.
export function wireTheme() {
  applyTheme(storedTheme());
  button('theme').addEventListener('click', () => {
    const chosen = document.documentElement.dataset.theme;
    const dark = chosen ? chosen === 'dark' : window.matchMedia('(prefers-color-scheme: dark)').matches;
    const theme = dark ? 'light' : 'dark';
    applyTheme(theme);
    try {
      localStorage.setItem('rifcat-theme', theme);
    } catch {
      // Not remembered where storage is not allowed.
    }
  });
}

/**
 * The help panel; `toggle(show)` opens or closes it and gives the focus to
 * its close button, and once closed back to what had it before it opened
 * (the help button when that is gone).
 */
export function wireHelp() {
  const help = element('help');
  const open = button('help-button');
  const close = button('help-close');
  /** @type {Element | null} */
  let before = null;
  /** @param {boolean} show */
  const toggle = (show) => {
    help.hidden = !show;
    open.setAttribute('aria-expanded', String(show));
    if (show) {
      before = document.activeElement;
      // Focusing the close button would scroll the panel to it, at its
      // end: the panel opens at its start.
      close.focus({preventScroll: true});
      help.scrollTop = 0;
    } else {
      const back = before instanceof HTMLElement && before !== document.body && document.contains(before) &&
        !help.contains(before) ? before : open;
      back.focus({preventScroll: true});
    }
  };
  open.addEventListener('click', () => toggle(help.hidden));
  close.addEventListener('click', () => toggle(false));
  // Closes the help if it is open; says whether it was.
  return () => {
    if (help.hidden) return false;
    toggle(false);
    return true;
  };
}
