// @ts-check
// The hex dump of a content shown as one (which content is, is the
// engine's rule: kept_section.h's looksBinary).

export const HEX_WIDTH = 16;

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
