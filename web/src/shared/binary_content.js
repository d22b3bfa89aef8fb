// @ts-check
// Whether a content is shown as text or as a hex dump.

export const HEX_WIDTH = 16;

/**
 * The share of the first 64 KiB that is not text: content with a zero byte
 * there, or with more than a tenth of its characters invalid UTF-8, is shown
 * as a hex dump.
 * @param {Uint8Array} head the content's first 64 KiB (or all of it)
 */
export function looksBinary(head) {
  if (head.indexOf(0) !== -1) return true;
  const decoded = new TextDecoder('utf-8').decode(head);
  let invalid = 0;
  for (let k = decoded.indexOf('\uFFFD'); k !== -1; k = decoded.indexOf('\uFFFD', k + 1)) {
    invalid++;
  }
  return invalid > decoded.length / 10;
}

/**
 * Offset, sixteen bytes in hex and the printable ones, as `hexdump -C`.
 * @param {number} offset
 * @param {Uint8Array} row
 */
export function hexLine(offset, row) {
  let hex = '';
  let ascii = '';
  for (let k = 0; k < HEX_WIDTH; k++) {
    if (k === 8) hex += ' ';
    if (k < row.length) {
      const b = row[k];
      hex += b.toString(16).padStart(2, '0') + ' ';
      ascii += b >= 0x20 && b < 0x7F ? String.fromCharCode(b) : '.';
    } else {
      hex += '   ';
    }
  }
  return offset.toString(16).padStart(8, '0') + '  ' + hex + ' |' + ascii + '|';
}
