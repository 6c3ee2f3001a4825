#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace parlendo {

// Release archives carry a detached Ed25519ph signature (libsodium's multi-part signing:
// crypto_sign_init/update/final_create), 64 bytes, sent base64-encoded beside the archive. A pure
// Ed25519 signature of the same bytes does not verify as Ed25519ph.
namespace UpdateSignature {
inline constexpr int kPublicKeyBytes = 32;
inline constexpr int kSignatureBytes = 64;
// A signature file is a few dozen bytes; anything larger is refused unread.
inline constexpr int kMaxSignatureFileBytes = 1024;

// The 64 signature bytes from the text of a signature file (base64, surrounding whitespace
// allowed); an error for anything else.
Result<QByteArray> decodeSignatureFile(const QByteArray &text);

// Streams the file through the verifier. Errors are signatureInvalid, their detail starting
// "签名验证失败: " and going on in English.
Result<void> verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKey);

// For the release tool and tests: an Ed25519ph signature of the file with a 64-byte secret key.
Result<QByteArray> signFile(const QString &path, const QByteArray &secretKey);
}  // namespace UpdateSignature

}  // namespace parlendo
