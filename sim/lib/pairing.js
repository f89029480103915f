'use strict';

const crypto = require('node:crypto');
const qrcode = require('qrcode-generator');

/**
 * A pairing token shaped like the service's own: a version mark and four comma-separated
 * random parts. Long enough that its QR code has the size of the real one.
 */
function newPairingToken() {
  const part = (bytes) => crypto.randomBytes(bytes).toString('base64');
  return `2@${part(48)},${part(32)},${part(32)},${part(16)}`;
}

/**
 * The QR code of a text as rows of "0" (light) and "1" (dark) modules, without quiet zone;
 * the page draws it on its canvas.
 */
function qrMatrix(text) {
  const code = qrcode(0, 'M');
  code.addData(text, 'Byte');
  code.make();
  const size = code.getModuleCount();
  const rows = [];
  for (let row = 0; row < size; row++) {
    let line = '';
    for (let col = 0; col < size; col++) line += code.isDark(row, col) ? '1' : '0';
    rows.push(line);
  }
  return { size, rows };
}

module.exports = { newPairingToken, qrMatrix };
