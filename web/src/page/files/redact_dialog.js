// @ts-check
// "Save a copy to share…": a dialog that makes a redacted copy of file A
// (the engines', see engines/redact_client.js) with the choices and the key
// shown, says what the copy replaced and left out, and saves the bytes of
// the copy it last made. The copy is made again whenever a choice or the
// key changes, the copy under way given up. With no key file the key is 32
// random bytes, made when the dialog opens; whatever the key, it is
// forgotten when the dialog closes, after a save or not.
import {download} from '../actions.js';
import {appendSafe, button, byId, element, input} from '../dom/dom.js';
import {humanSize} from '../dom/format.js';
import {isAbort} from '../engines/engine_requests.js';
import {redactFile} from '../engines/redact_client.js';

/**
 * @typedef {import('../../shared/protocol.js').RedactChoices} RedactChoices
 * @typedef {import('../../shared/protocol.js').Redacted} Redacted
 * @typedef {import('../engines/engine_client.js').WorkerLike} WorkerLike
 * @typedef {{bytes: Uint8Array, file: string | null}} Key
 *   the key's bytes, and the name of the file they were read from (null
 *   for a random key)
 */

// The choices, by their checkboxes' ids.
const CHOICES = /** @type {const} */ (['users', 'addresses', 'macs', 'serials', 'identity']);
// The sections left out that are listed by name; the rest are counted.
const LISTED = 100;

/**
 * The name a copy of `fileName` is saved as.
 * @param {string} fileName
 */
export const redactedName = (fileName) => fileName.replace(/\.rif$/i, '') + '-redacted.rif';

export class RedactDialog {
  /**
   * @param {{file: () => {blob: Blob, name: string} | null, createWorker: () => WorkerLike,
   *          parts: () => number, say: (message: string, isError?: boolean) => void}} wiring
   *   `file` the file open as A, if any; `parts` how many engines share a
   *   copy (the pool's size); `say` tells how the save went
   */
  constructor(wiring) {
    this.wiring = wiring;
    this.dialog = byId('redact', HTMLDialogElement);
    this.summary = element('redact-summary');
    this.leftOut = element('redact-left-out');
    this.save = button('redact-save');
    this.keySaid = element('redact-key-said');
    this.keyFile = input('redact-key-file');
    this.keyNone = button('redact-key-none');
    /** @type {Key | null} */
    this.key = null;
    /** @type {AbortController | null} the copy being made */
    this.making = null;
    /** @type {Redacted | null} the copy last made, for the choices and key shown */
    this.made = null;
    /** @type {Element | null} where the focus was before the dialog opened */
    this.opener = null;
    for (const name of CHOICES) input('redact-' + name).addEventListener('change', () => this.make());
    this.keyFile.addEventListener('change', () => {
      const file = this.keyFile.files?.[0];
      this.keyFile.value = '';
      if (file) this.readKey(file);
    });
    this.keyNone.addEventListener('click', () => {
      this.useKey(randomKey());
      this.keyFile.focus();
    });
    this.save.addEventListener('click', () => this.saveCopy());
    button('redact-cancel').addEventListener('click', () => this.close());
    // Escape closes it as Cancel does, and so does anything else that
    // closes it: what it made and its key go with it.
    this.dialog.addEventListener('close', () => this.closed());
  }

  get isOpen() {
    return this.dialog.open;
  }

  // Opens the dialog for file A, with a random key, and makes the copy.
  open() {
    const file = this.wiring.file();
    if (!file || this.dialog.open) return;
    this.opener = document.activeElement;
    const name = element('redact-file-name');
    name.replaceChildren();
    appendSafe(name, file.name);
    this.dialog.showModal();
    this.useKey(randomKey());
  }

  close() {
    if (this.dialog.open) this.dialog.close();
  }

  // The dialog has closed: the copy under way is given up, and the key and
  // the copy made are forgotten; the focus goes back where it was.
  closed() {
    this.making?.abort();
    this.making = null;
    this.made = null;
    this.forgetKey();
    this.say('');
    this.leftOut.replaceChildren();
    this.leftOut.hidden = true;
    const back = this.opener;
    this.opener = null;
    // A click leaves no focus on its button in some browsers: the focus
    // goes back to the dialog's button then.
    if (back instanceof HTMLElement && back !== document.body && document.contains(back) &&
        !(/** @type {any} */ (back).disabled)) {
      back.focus();
    } else {
      button('save-redacted').focus();
    }
  }

  /** @returns {RedactChoices} */
  choices() {
    const [users, addresses, macs, serials, identity] = CHOICES.map((name) => input('redact-' + name).checked);
    return {users, addresses, macs, serials, identity};
  }

  /**
   * Makes the copies with `key` from now on, and makes the copy again.
   * @param {Key} key
   */
  useKey(key) {
    this.forgetKey();
    this.key = key;
    this.keySaid.textContent = key.file === null ? 'Key: none (a random key, not kept)' : '';
    if (key.file !== null) {
      this.keySaid.append('Key: from ');
      appendSafe(this.keySaid, key.file);
      this.keySaid.append(` (${key.bytes.length.toLocaleString('en-US')} ${key.bytes.length === 1 ? 'byte' : 'bytes'})`);
    }
    this.keyNone.hidden = key.file === null;
    this.make();
  }

  forgetKey() {
    this.key?.bytes.fill(0);
    this.key = null;
  }

  /** @param {File} file */
  async readKey(file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      if (this.dialog.open) {
        this.say(`The key file could not be read: ${/** @type {Error} */ (error).name}.`, true);
      }
      return;
    }
    if (this.dialog.open) this.useKey({bytes, file: file.name});
    else bytes.fill(0);
  }

  // Makes the copy for the choices and the key shown, in place of any
  // under way.
  make() {
    const file = this.wiring.file();
    const key = this.key;
    this.making?.abort();
    this.making = null;
    this.made = null;
    this.save.disabled = true;
    this.leftOut.hidden = true;
    if (!file || !key) return;
    const making = new AbortController();
    this.making = making;
    this.say('Making the copy…');
    redactFile(file.blob, {key: key.bytes, keyFile: key.file !== null, choices: this.choices(), name: file.name,
      createWorker: this.wiring.createWorker, parts: this.wiring.parts(), signal: making.signal}).then((made) => {
      if (this.making !== making) return;
      this.making = null;
      if (made.failure !== null) {
        this.say(`No copy can be made: ${sentence(made.failure)}`, true);
        return;
      }
      this.made = made;
      this.say(`Ready to save, ${humanSize(made.bytes.length)}: ${made.summary}.`);
      this.drawLeftOut(made);
      this.save.disabled = false;
    }, (error) => {
      if (this.making !== making) return;
      this.making = null;
      if (!isAbort(error)) this.say(`No copy can be made: ${sentence(/** @type {Error} */ (error).message)}`, true);
    });
  }

  /** @param {Redacted} made */
  drawLeftOut(made) {
    const items = made.leftOut.slice(0, LISTED).map(({name, why}) => {
      const li = document.createElement('li');
      if (name === '') {
        li.append('A section whose name could not be read');
      } else {
        li.append('“');
        appendSafe(li, name);
        li.append('”');
      }
      li.append(`: ${why}`);
      return li;
    });
    if (made.leftOut.length > LISTED) {
      const li = document.createElement('li');
      li.textContent = `and ${(made.leftOut.length - LISTED).toLocaleString('en-US')} more`;
      items.push(li);
    }
    this.leftOut.replaceChildren(...items);
    this.leftOut.hidden = items.length === 0;
  }

  // Saves the copy last made, as NAME-redacted.rif, and closes.
  saveCopy() {
    const made = this.made;
    const file = this.wiring.file();
    if (!made || !file) return;
    const name = redactedName(file.name);
    download(new Blob([made.bytes], {type: 'application/octet-stream'}), name);
    this.close();
    this.wiring.say(`Saved ${name}, ${humanSize(made.bytes.length)}: ${made.summary}.`);
  }

  /**
   * @param {string} message
   * @param {boolean} [isError]
   */
  say(message, isError = false) {
    this.summary.textContent = message;
    this.summary.classList.toggle('error', isError);
  }
}

/**
 * `text` ended as a sentence.
 * @param {string} text
 */
const sentence = (text) => (text.endsWith('.') ? text : text + '.');

/** @returns {Key} */
function randomKey() {
  return {bytes: crypto.getRandomValues(new Uint8Array(32)), file: null};
}
