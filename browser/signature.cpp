/*
 * Decodes a Base64 Ed25519 key and signature and checks through OpenSSL that the signature was
 * made over the given content. Both decoders share one strict helper that returns an empty array
 * for bad text or a wrong length. VerifyEd25519 answers false for such an array, so a failed
 * decode can be passed on to it and still ends in a refusal.
 */
#include "browser/signature.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype kPublicKeySize = 32;
constexpr qsizetype kSignatureSize = 64;

struct PkeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

// Strict Base64: a text with anything else in it is not accepted.
QByteArray decodeBase64(const QByteArray &text, qsizetype expectedSize)
{
    // Without trimmed() the line break that often ends a text file would abort the strict
    // decoding.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedSize)
        return {};
    return decoded.decoded;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

namespace Signature {

QByteArray Ed25519PublicKeyFromBase64(const QString &text)
{
    return decodeBase64(text.toLatin1(), kPublicKeySize);
}

QByteArray Ed25519SignatureFromBase64(const QByteArray &text)
{
    return decodeBase64(text, kSignatureSize);
}

bool VerifyEd25519(const QByteArray &content, const QByteArray &signature,
                   const QByteArray &publicKey)
{
    if (publicKey.size() != kPublicKeySize || signature.size() != kSignatureSize)
        return false;
    const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, bytes(publicKey), static_cast<size_t>(publicKey.size())));
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the message itself: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result is compared with 1 because OpenSSL may report an error as another nonzero value,
    // which would otherwise convert to true.
    return EVP_DigestVerify(context.get(), bytes(signature), static_cast<size_t>(signature.size()),
                            bytes(content), static_cast<size_t>(content.size())) == 1;
}

} // namespace Signature
