/*
 * Signs and verifies whole files with libsodium's multi-part calls, reading in blocks so that
 * memory use does not grow with the archive. verifyFile and signFile follow the same path: start
 * the library, check the key size, init a state, let feedFile update it, then finish. Signer and
 * verifier hash through the same feedFile, so a change to what it feeds affects both sides.
 */
#include "updates/updatesignature.h"

#include "updates/updateerror.h"

#include <QFile>

#include <sodium.h>

namespace parlendo::UpdateSignature {

namespace {

Error refused(const QString &reason)
{
    return UpdateError::signatureInvalid(QStringLiteral("签名验证失败: ") + reason);
}

// sodium_init returns 0 the first time, 1 when already started and -1 on failure, so calling this
// before every operation is fine.
bool sodiumReady() { return sodium_init() >= 0; }

// Feeds the file to the multi-part state in blocks; false when it cannot be read.
bool feedFile(const QString &path, crypto_sign_state &state, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            error = file.errorString();
            return false;
        }
        // Zero means the end of the file. A file of 150000 bytes is fed as 65536, 65536 and 18928;
        // only the n bytes just read count, as the rest of the block is stale or uninitialized.
        if (n == 0)
            return true;
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(block.constData()),
                           static_cast<unsigned long long>(n));
    }
}

}  // namespace

Result<QByteArray> decodeSignatureFile(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    // Without the abort option Qt skips characters that are not base64, and a damaged text could
    // still decode. 64 bytes take 88 characters, padding included.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignatureBytes)
        return refused(QStringLiteral("the signature file does not hold a base64 Ed25519 signature"));
    return decoded.decoded;
}

Result<void> verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey)
{
    if (!sodiumReady())
        return refused(QStringLiteral("the crypto library could not start"));
    // libsodium gets bare pointers and reads fixed lengths from them, so a short key or signature
    // would be read past its end. Both sizes are settled before the file is opened.
    if (publicKey.size() != kPublicKeyBytes)
        return refused(QStringLiteral("no valid public key is built in"));
    if (signature.size() != kSignatureBytes)
        return refused(QStringLiteral("the signature is not 64 bytes"));
    crypto_sign_state state;
    crypto_sign_init(&state);
    QString readError;
    if (!feedFile(path, state, readError))
        return refused(QStringLiteral("cannot read the archive: ") + readError);
    QByteArray signatureCopy = signature;  // final_verify takes a non-const pointer
    if (crypto_sign_final_verify(&state, reinterpret_cast<unsigned char *>(signatureCopy.data()),
                                 reinterpret_cast<const unsigned char *>(publicKey.constData()))
        != 0)
        return refused(QStringLiteral("the signature does not match the archive and the built-in key"));
    return {};
}

Result<QByteArray> signFile(const QString &path, const QByteArray &secretKey)
{
    if (!sodiumReady() || secretKey.size() != static_cast<int>(crypto_sign_SECRETKEYBYTES))
        return Error::make(QStringLiteral("sign"), QStringLiteral("bad secret key"));
    crypto_sign_state state;
    crypto_sign_init(&state);
    QString readError;
    if (!feedFile(path, state, readError))
        return Error::make(QStringLiteral("sign"), readError);
    QByteArray signature(kSignatureBytes, Qt::Uninitialized);
    // The null argument declines the signature's length, which is fixed.
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

}  // namespace parlendo::UpdateSignature
