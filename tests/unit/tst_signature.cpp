/*
 * Tests Ed25519 signature verification and the Base64 readers for keys and signatures. For each
 * table row a new key pair signs a fixed text, the row's function alters the content, the
 * signature or the public key, and the verifier's answer must match the row's flag. Signing goes
 * straight to OpenSSL, so the expected signatures do not come from the code under test. The Base64
 * tests need no real key, because they look only at decoding and length.
 */
#include "browser/signature.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Lets unique_ptr release the key through OpenSSL, since EVP_PKEY is an opaque type that delete
// cannot free.
struct PkeyDeleter
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// An Ed25519 key pair made for the test, signing with OpenSSL's own signing call.
class SigningKey
{
public:
    // The two null arguments select OpenSSL's default library context and properties. Key
    // generation reports failure by returning null, so the body tests m_key before reading from
    // it.
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
        // Goes in as the room in the buffer and comes back as the length written; a raw Ed25519
        // public key has 32 bytes.
        size_t size = 32;
        m_publicKey.resize(32);
        if (!m_key ||
            EVP_PKEY_get_raw_public_key(
                m_key.get(), reinterpret_cast<unsigned char *>(m_publicKey.data()), &size) != 1)
            throw std::runtime_error("cannot make an Ed25519 key");
    }

    const QByteArray &publicKey() const { return m_publicKey; }

    // Uses the one-shot EVP_DigestSign because Ed25519 signs the whole message at once and has no
    // update step.
    QByteArray sign(const QByteArray &content) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = 64;
        // The digest argument is null because Ed25519 fixes its own hash; naming one here would
        // make the call fail.
        if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()),
                           &size, reinterpret_cast<const unsigned char *>(content.constData()),
                           static_cast<size_t>(content.size())) != 1)
            throw std::runtime_error("cannot sign");
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, PkeyDeleter> m_key;
    QByteArray m_publicKey;
};

struct Tampering
{
    const char *name;
    // Edits its arguments in place. All three have the same type, so a lambda that takes them in
    // another order still compiles but tampers with the wrong one.
    std::function<void(QByteArray &content, QByteArray &signature, QByteArray &publicKey)> change;
    bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Tampering; otherwise a failure prints the row's raw bytes.
void PrintTo(const Tampering &row, std::ostream *out)
{
    *out << row.name;
}

class VerifyTest : public ::testing::TestWithParam<Tampering>
{
};

TEST_P(VerifyTest, AcceptsOnlyTheExactBytesSignedByTheKey)
{
    const SigningKey key;
    // Holds two CRLF line ends, which the LineEndsChanged row needs in order to alter anything.
    QByteArray content = QByteArrayLiteral("//Version_JS;Version_TParloMin\r\n//1.0;3.2.0.0\r\n");
    QByteArray signature = key.sign(content);
    QByteArray publicKey = key.publicKey();
    GetParam().change(content, signature, publicKey);
    EXPECT_EQ(Signature::VerifyEd25519(content, signature, publicKey), GetParam().valid);
}

// The last argument turns each row's name into the test name, so names must be unique and use only
// letters, digits and underscores. As an example of a row, content[5] is the 's' of "Version", and
// flipping its lowest bit makes it 'r'.
INSTANTIATE_TEST_SUITE_P(
    Rows, VerifyTest,
    ::testing::Values(
        Tampering{"Untouched", [](QByteArray &, QByteArray &, QByteArray &) {}, true},
        Tampering{"OneContentBitFlipped",
                  [](QByteArray &content, QByteArray &, QByteArray &) { content[5] ^= 1; }, false},
        Tampering{"ByteAppended",
                  [](QByteArray &content, QByteArray &, QByteArray &) { content += '\n'; }, false},
        Tampering{
            "LineEndsChanged",
            [](QByteArray &content, QByteArray &, QByteArray &) { content.replace("\r\n", "\n"); },
            false},
        Tampering{"SignatureBitFlipped",
                  [](QByteArray &, QByteArray &signature, QByteArray &) { signature[10] ^= 1; },
                  false},
        Tampering{"SignatureShortened",
                  [](QByteArray &, QByteArray &signature, QByteArray &) { signature.chop(1); },
                  false},
        Tampering{"NoSignature",
                  [](QByteArray &, QByteArray &signature, QByteArray &) { signature.clear(); },
                  false},
        Tampering{"AnotherKey",
                  [](QByteArray &, QByteArray &, QByteArray &publicKey) {
                      // A genuine key of the right length, so a length check alone cannot refuse
                      // it.
                      publicKey = SigningKey().publicKey();
                  },
                  false},
        Tampering{"KeyShortened",
                  [](QByteArray &, QByteArray &, QByteArray &publicKey) { publicKey.chop(1); },
                  false}),
    [](const ::testing::TestParamInfo<Tampering> &info) { return info.param.name; });

TEST(Base64Test, ReadsAKeyOf32AndASignatureOf64Bytes)
{
    const QByteArray key(32, '\x07');
    const QByteArray signature(64, '\x09');
    EXPECT_EQ(Signature::Ed25519PublicKeyFromBase64(QString::fromLatin1(key.toBase64())), key);
    EXPECT_EQ(Signature::Ed25519PublicKeyFromBase64(" " + QString::fromLatin1(key.toBase64())),
              key);
    // A ".sig" file is one line, normally ended by a line break.
    EXPECT_EQ(Signature::Ed25519SignatureFromBase64(signature.toBase64() + "\r\n"), signature);
}

TEST(Base64Test, RefusesAnythingElse)
{
    EXPECT_TRUE(Signature::Ed25519PublicKeyFromBase64({}).isEmpty());
    // 31 bytes encode to 44 characters, just as 32 do, so only the decoded length tells them
    // apart. The same holds below for 65 and 64 bytes, which both give 88 characters.
    EXPECT_TRUE(
        Signature::Ed25519PublicKeyFromBase64(QString::fromLatin1(QByteArray(31, 'k').toBase64()))
            .isEmpty());
    EXPECT_TRUE(Signature::Ed25519PublicKeyFromBase64(QStringLiteral("chave*inválida")).isEmpty());
    EXPECT_TRUE(Signature::Ed25519SignatureFromBase64(QByteArray(65, 's').toBase64()).isEmpty());
    // Base64 with the URL alphabet is not what the signing tool writes.
    EXPECT_TRUE(Signature::Ed25519SignatureFromBase64(
                    QByteArray(64, '\xfb').toBase64(QByteArray::Base64UrlEncoding))
                    .isEmpty());
}

} // namespace
