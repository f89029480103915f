#pragma once

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures, as the page script's download carries them: the public key is
// the raw 32-byte key in Base64, the signature 64 bytes in Base64 on one line.
namespace Signature {

// The raw key bytes, or an empty array when the text is not the Base64 of a 32-byte key.
QByteArray Ed25519PublicKeyFromBase64(const QString &text);

// The signature bytes from a ".sig" file's text (blanks and line breaks around it allowed), or
// an empty array when the text is not the Base64 of a 64-byte signature.
QByteArray Ed25519SignatureFromBase64(const QByteArray &text);

// True only when `signature` is a valid Ed25519 signature of exactly these bytes by `publicKey`.
bool VerifyEd25519(const QByteArray &content, const QByteArray &signature,
                   const QByteArray &publicKey);

} // namespace Signature
