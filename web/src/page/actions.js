// @ts-check
// What the user takes away: a section's content saved or copied, and the
// whole report saved, each byte for byte.
import {humanSize, safeName} from './dom/format.js';
import {label, lineText} from './sections/model.js';
import {EventKind} from '../shared/protocol.js';

const utf8 = new TextDecoder('utf-8');

/**
 * @typedef {import('./sections/model.js').Model} Model
 * @typedef {import('./sections/model.js').Section} Section
 * @typedef {import('./engines/engine_content.js').EngineContent} EngineContent
 * @typedef {(blob: Blob, options: Omit<import('./engines/engine_client.js').RunOptions, 'createWorker'>)
 *            => Promise<import('./engines/engine_client.js').RunResult>} Decode
 */

/**
 * @param {Blob} blob
 * @param {string} name
 */
export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export class Actions {
  /**
   * @param {Model} model
   * @param {EngineContent} content
   * @param {Decode} decode runs the engine over a file
   * @param {(message: string, isError?: boolean) => void} say puts the outcome into words
   */
  constructor(model, content, decode, say) {
    this.model = model;
    this.content = content;
    this.decode = decode;
    this.say = say;
  }

  /** @param {Section} s */
  async saveSection(s) {
    if (s.error !== null) return;
    // Text as .txt, a hex dump's bytes as .bin; a section not shown as
    // either keeps its name alone.
    const fileName = safeName(s.name, s.position) + (s.hex === true ? '.bin' : s.hex === false ? '.txt' : '');
    if (!s.notHeld && !s.released) {
      try {
        download(new Blob([await this.content.read(s)], {type: 'application/octet-stream'}), fileName);
      } catch (error) {
        this.say('Could not save ' + label(s) + ': ' + /** @type {Error} */ (error).message, true);
      }
      return;
    }
    // Not held (too large, or its engines were closed before the file was
    // done): the file is read again and an engine decodes this section
    // again, its content streamed out as it comes.
    /** @type {{write(data: Uint8Array): Promise<void>, close(): Promise<void>,
     *          abort(): Promise<void>} | null} */
    let writable = null;
    const picker = /** @type {any} */ (window).showSaveFilePicker;
    if (typeof picker === 'function') {
      try {
        const handle = await picker({suggestedName: fileName});
        writable = await handle.createWritable();
      } catch (error) {
        if (/** @type {Error} */ (error).name === 'AbortError') return;
        writable = null;
      }
    }
    const name = label(s);
    this.say('Saving ' + name + ': decoding the file again…');
    /** @type {Uint8Array[]} */
    const parts = [];
    let writes = Promise.resolve();
    /** @type {import('../shared/protocol.js').EngineEvent | null} the section's last event */
    let ended = null;
    let saved = 0;
    const controller = new AbortController();
    const {failure} = await this.decode(/** @type {Blob} */ (this.model.blob), {
      name: this.model.fileName,
      keepAtMost: -1,
      only: s.position,
      signal: controller.signal,
      onEvents: (events) => {
        for (const e of events) {
          if (e.kind === EventKind.CONTENT) {
            saved += e.a.length;
            const piece = e.a;
            if (writable) {
              const w = writable;
              writes = writes.then(() => w.write(piece));
            } else {
              parts.push(piece);
            }
          } else if (e.kind === EventKind.END || e.kind === EventKind.FAILED) {
            ended = e;
            controller.abort();
          }
        }
      },
      onFed: () => {
        if (ended === null) {
          this.say('Saving ' + name + ': ' + humanSize(saved) + ' of ' + humanSize(s.size || 0) + '…');
        }
      },
    });
    const last = /** @type {import('../shared/protocol.js').EngineEvent | null} */ (ended);
    try {
      await writes;
      if (last && last.kind === EventKind.END && saved === s.size) {
        if (writable) await writable.close();
        else download(new Blob(parts, {type: 'application/octet-stream'}), fileName);
        this.say('Saved ' + name + ' (' + humanSize(saved) + ').');
      } else {
        if (writable) await writable.abort();
        const why = last && last.kind === EventKind.FAILED ? lineText(last.b) :
          (failure && failure !== 'Cancelled.' ? failure : 'the file has changed.');
        this.say('Could not save ' + name + ': ' + why, true);
      }
    } catch (error) {
      this.say('Could not save ' + name + ': ' + /** @type {Error} */ (error).message, true);
    }
  }

  /** @param {() => Promise<Uint8Array>} report */
  async saveReport(report) {
    try {
      const bytes = await report();
      download(new Blob([bytes], {type: 'text/plain'}), this.model.fileName + '.txt');
    } catch (error) {
      this.say(/** @type {Error} */ (error).message, true);
    }
  }

  /** @param {Section} s */
  async copySection(s) {
    let text;
    let size = 0;
    try {
      const bytes = await this.content.read(s);
      size = bytes.length;
      text = utf8.decode(bytes);
    } catch (error) {
      this.say('Could not copy ' + label(s) + ': ' + /** @type {Error} */ (error).message, true);
      return;
    }
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    this.say('Copied ' + size.toLocaleString() + (size === 1 ? ' byte' : ' bytes') + ' of ' + label(s) + '.');
  }
}
