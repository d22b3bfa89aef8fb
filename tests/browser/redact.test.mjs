// "Save a copy to share…" in Chromium and Firefox, used with the keyboard
// alone: the dialog opens from its button, a choice is made, the summary
// says what the copy replaced and left out, and the copy saved is a support
// file that the native binary decodes, with none of the original's secrets
// and its `redacted` section last; a key file gives the same copy twice,
// its pseudonyms those of its key; Esc and Cancel close it, the focus back
// where it was; and a file with no section ends in words in the dialog.
import assert from 'node:assert/strict';
import {createHmac} from 'node:crypto';
import {mkdtempSync, rmSync, unlinkSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {after, before, describe, test} from 'node:test';

import {binary, cases, downloaded, downloadsFolder, puppeteerBrowsers, viewerFor} from './harness.mjs';
import {sectionsOfCopy, values, writeRedactCase} from '../web/redact_cases.mjs';

const scratch = mkdtempSync(`${tmpdir()}/rifcat-redact-`);
after(() => rmSync(scratch, {recursive: true, force: true}));
const file = writeRedactCase(scratch);
const keyFile = `${scratch}/key.txt`;
writeFileSync(keyFile, 'shared key\n');

for (const kind of puppeteerBrowsers) {
  describe(`${kind} a copy to share`, {timeout: 300000}, () => {
    const folder = downloadsFolder();
    const context = viewerFor(kind, {downloads: folder});
    let viewer;
    before(() => {
      viewer = context.viewer;
    });
    const page = () => viewer.page;
    const focused = () => page().evaluate(() => document.activeElement?.id ?? '');
    const summary = () => page().$eval('#redact-summary', (e) => e.textContent);
    // Tab until `id` has the focus, as a person would (a few stops at most).
    const tabTo = async (id) => {
      for (let k = 0; k < 12 && (await focused()) !== id; k++) await page().keyboard.press('Tab');
      assert.equal(await focused(), id);
    };
    // From the bar's Save as text, the next stop is the dialog's button.
    const openDialog = async () => {
      await page().focus('#save-report');
      await tabTo('save-redacted');
      await page().keyboard.press('Enter');
      await page().waitForSelector('#redact[open]');
    };
    const ready = async () => {
      await page().waitForFunction(() => /^Ready to save|^No copy/.test(
          document.getElementById('redact-summary').textContent), {timeout: 60000});
      return summary();
    };
    const saveCopy = async () => {
      await tabTo('redact-save');
      await page().keyboard.press('Enter');
      const bytes = await downloaded(folder, 'secrets-redacted.rif');
      unlinkSync(`${folder}/secrets-redacted.rif`);
      return bytes;
    };

    test('a choice made with the keys, the summary, and the copy saved', async () => {
      await viewer.openFile(file);
      await openDialog();
      // The dialog takes the focus at its first choice.
      assert.equal(await focused(), 'redact-users');
      assert.equal(await page().$eval('#redact-key-said', (e) => e.textContent), 'Key: none (a random key, not kept)');
      assert.match(await ready(), /^Ready to save, [\d.]+ KiB: replaced 2 secrets in 1 of 6 sections; left out 2 sections/);
      await page().keyboard.press(' ');
      assert.equal(await page().$eval('#redact-users', (e) => e.checked), true);
      await page().waitForFunction(() => / users in /.test(document.getElementById('redact-summary').textContent));
      assert.match(await ready(), /: replaced 2 secrets, 4 users in 2 of 6 sections; left out 2 sections \(1 that failed to decode, 1 binary\)\.$/);
      assert.deepEqual(await page().$$eval('#redact-left-out li', (els) => els.map((e) => e.textContent)),
          ['“checksum”: failed to decode: zlib: invalid checksum', '“binary”: binary']);
      const copy = sectionsOfCopy(binary, scratch, await saveCopy());
      assert.deepEqual(copy.map((s) => s.name),
          ['export', 'system routerboard print', 'log print', 'system resource print', 'redacted']);
      const text = copy.map((s) => s.content).join('\n');
      for (const value of [...values.secrets, ...values.users]) assert.ok(!text.includes(value), value);
      assert.match(copy.at(-1).content, /^chosen: secrets users$/m);
      // Closed, the focus back on its button, and the page says what was saved.
      assert.equal(await page().$eval('#redact', (e) => e.open), false);
      assert.equal(await focused(), 'save-redacted');
      assert.match(await page().$eval('#save-status', (e) => e.textContent), /^Saved secrets-redacted\.rif, /);
      assert.deepEqual(await viewer.allProblems(), []);
    });

    test('a key file gives the same copy twice, its pseudonyms made with its key', async () => {
      const withKey = async () => {
        await openDialog();
        const input = await page().$('#redact-key-file');
        await input.uploadFile(keyFile);
        await page().waitForFunction(() =>
          document.getElementById('redact-key-said').textContent === 'Key: from key.txt (11 bytes)');
        assert.match(await ready(), /^Ready to save/);
        return saveCopy();
      };
      await viewer.openFile(file);
      const first = await withKey();
      const second = await withKey();
      assert.ok(first.equals(second));
      // The key is the file's bytes less their line end.
      const pseudonym = 'redacted-' + createHmac('sha256', 'shared key').update('secrets:hunter2').digest('hex').slice(0, 8);
      assert.ok(sectionsOfCopy(binary, scratch, first)[0].content.includes(`password=${pseudonym}`));
      // With no key file, a key of its own each time.
      await openDialog();
      await ready();
      const random = await saveCopy();
      assert.ok(!random.equals(first));
    });

    test('Esc and Cancel close it, the focus back where it was', async () => {
      await viewer.openFile(file);
      for (const close of ['Escape', 'cancel']) {
        await openDialog();
        if (close === 'Escape') {
          await page().keyboard.press('Escape');
        } else {
          await tabTo('redact-cancel');
          await page().keyboard.press('Enter');
        }
        await page().waitForFunction(() => !document.getElementById('redact').open);
        assert.equal(await focused(), 'save-redacted', close);
        // The keys are the page's again: j moves to the first section.
        await page().keyboard.press('j');
      }
      await page().waitForSelector('#list .option[aria-selected="true"]');
    });

    test('a file with no section ends in words in the dialog', async () => {
      await viewer.openFile(`${cases}/no-sections.txt`);
      await openDialog();
      assert.equal(await ready(), 'No copy can be made: not a support file: it holds no section.');
      assert.equal(await page().$eval('#redact-summary', (e) => e.classList.contains('error')), true);
      assert.equal(await page().$eval('#redact-save', (e) => e.disabled), true);
      await page().keyboard.press('Escape');
      assert.deepEqual(await viewer.allProblems(), []);
    });
  });
}
