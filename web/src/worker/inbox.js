// @ts-check
// The worker's messages, handled one at a time in the order they came, each
// in a task of its own (a handler that returns a promise holds the next
// back until it settles), so that a cancel that comes meanwhile drops a
// request not yet begun. A fault in one message's handler is that message's
// alone: a request is answered with the error, and the engine goes on with
// the next message. Messages wait until the engine is ready; an engine that
// could not be made fails everything.
import {Message} from '../shared/protocol.js';

/**
 * @typedef {{type: string, req?: number}} InboxMessage
 * @typedef {(message: any, transfer?: Transferable[]) => void} Post
 */

/** @param {unknown} error */
export const errorText = (error) => (error instanceof Error ? error.message : String(error)) || 'error';

export class Inbox {
  /**
   * @param {Post} post
   * @param {(run: () => void) => void} later runs `run` in a task of its own
   */
  constructor(post, later) {
    this.post = post;
    this.later = later;
    /** @type {(InboxMessage | null)[]} taken from `head` on; a slot taken is let go */
    this.queue = [];
    this.head = 0;
    /** @type {((message: any) => unknown) | null} */
    this.handle = null;
    /** @type {string | null} why the engine could not be made */
    this.broken = null;
    this.scheduled = false;
    this.busy = false;  // while a handler's promise has not settled
  }

  /**
   * The engine is ready: `handle` takes each message from now on.
   * @param {(message: any) => unknown} handle
   */
  start(handle) {
    this.handle = handle;
    this.schedule();
  }

  /**
   * The engine could not be made: every request, and every message that
   * asks for work, fails.
   * @param {unknown} error
   */
  fail(error) {
    if (this.broken !== null) return;
    this.broken = errorText(error);
    this.post({type: Message.ERROR, message: this.broken});
    this.schedule();
  }

  /** @param {InboxMessage} message */
  receive(message) {
    if (message.type === Message.CANCEL) {
      // Not begun, so never to be: it is taken out where it waits.
      for (let k = this.head; k < this.queue.length; k++) {
        const m = this.queue[k];
        if (m && m.type === Message.REQUEST && m.req === message.req) {
          this.queue.splice(k, 1);
          break;
        }
      }
      return;
    }
    this.queue.push(message);
    this.schedule();
  }

  schedule() {
    if (this.scheduled || this.busy || this.head >= this.queue.length) return;
    if (this.handle === null && this.broken === null) return;
    this.scheduled = true;
    this.later(() => {
      this.scheduled = false;
      this.next();
      this.schedule();
    });
  }

  // Handles the next message.
  next() {
    if (this.head >= this.queue.length) return;
    const message = /** @type {InboxMessage} */ (this.queue[this.head]);
    // What the message holds (a file's piece, a section's text) is not kept
    // alive by the queue once it is handled.
    this.queue[this.head++] = null;
    if (this.head > 1024 && this.head * 2 > this.queue.length) {
      this.queue = this.queue.slice(this.head);
      this.head = 0;
    }
    if (this.broken !== null) {
      if (message.type === Message.REQUEST) {
        this.post({type: Message.REPLY, req: message.req, error: 'The engine could not start: ' + this.broken});
      }
      return;
    }
    /** @param {unknown} error */
    const failed = (error) => {
      if (message.type === Message.REQUEST) {
        this.post({type: Message.REPLY, req: message.req, error: errorText(error)});
      } else {
        this.post({type: Message.ERROR, message: errorText(error)});
      }
    };
    try {
      const handled = /** @type {(message: any) => unknown} */ (this.handle)(message);
      // A handler that goes on after it returns holds the next message
      // back until it is done.
      if (handled instanceof Promise) {
        this.busy = true;
        handled.catch(failed).finally(() => {
          this.busy = false;
          this.schedule();
        });
      }
    } catch (error) {
      failed(error);
    }
  }
}
