// The page's markup: a name given with aria-label stands on an element
// whose role takes one. On a bare <div> axe fails the page, but only while
// the element is empty, so the accessibility tests catch it only when they
// look at the wrong moment.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {test} from 'node:test';

const html = readFileSync(new URL('../../web/index.html', import.meta.url), 'utf8');

// Elements whose own role takes a name.
const NAMED = new Set(['a', 'aside', 'button', 'dialog', 'form', 'img', 'input', 'main', 'nav', 'ol', 'progress',
  'section', 'select', 'table', 'textarea', 'ul']);

// Roles that may not be named.
const UNNAMED = new Set(['caption', 'code', 'deletion', 'emphasis', 'generic', 'insertion', 'none',
  'paragraph', 'presentation', 'strong', 'subscript', 'superscript', 'term']);

test('every element named by aria-label has a role that takes the name', () => {
  const bare = [...html.matchAll(/<([a-z]+)\b([^>]*)>/g)]
      .filter(([, tag, attributes]) => {
        if (!/\baria-label=/.test(attributes)) return false;
        const role = /\brole="([^"]*)"/.exec(attributes)?.[1];
        return role === undefined ? !NAMED.has(tag) : UNNAMED.has(role);
      })
      .map(([whole]) => whole);
  assert.deepEqual(bare, []);
});
