'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');

/**
 * The Ed25519 private key that signs the page script: read from a PEM file, or a new one for
 * this run of the simulator.
 */
function loadOrCreateKey(pemPath) {
  if (!pemPath) return crypto.generateKeyPairSync('ed25519').privateKey;
  const key = crypto.createPrivateKey(fs.readFileSync(pemPath));
  if (key.asymmetricKeyType !== 'ed25519') {
    throw new Error(`${pemPath} holds a ${key.asymmetricKeyType} key, not an Ed25519 one`);
  }
  return key;
}

/** The raw 32-byte public key in Base64, as the program is configured with it. */
function rawPublicKeyBase64(privateKey) {
  const jwk = crypto.createPublicKey(privateKey).export({ format: 'jwk' });
  return Buffer.from(jwk.x, 'base64url').toString('base64');
}

/** The detached signature of the exact bytes, Base64 on one line. */
function signBase64(privateKey, bytes) {
  return crypto.sign(null, bytes, privateKey).toString('base64');
}

/** The page script as served: its bytes, their signature and the key to check it with. */
function signedScript(scriptPath, privateKey) {
  const bytes = fs.readFileSync(scriptPath);
  return {
    bytes,
    signature: signBase64(privateKey, bytes),
    publicKey: rawPublicKeyBase64(privateKey),
  };
}

module.exports = { loadOrCreateKey, rawPublicKeyBase64, signBase64, signedScript };
