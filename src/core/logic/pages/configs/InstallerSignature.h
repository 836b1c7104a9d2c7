#pragma once

#include <QByteArray>
#include <QString>

namespace tolvex {

// Checks a downloaded file against a detached Ed25519 signature.
class InstallerSignature {
public:
    enum class Result {
        valid,
        invalid,    // the signature does not hold for these bytes
        malformed,  // not 64 bytes, nor Base64 of 64 bytes
        badKey,     // the key is not an Ed25519 public key in PEM
        unreadable, // the file cannot be read
    };

    static constexpr int kSignatureSize = 64;

    // A signature file holds the 64 raw bytes, or their Base64 text.
    static QByteArray decode(const QByteArray &signatureFile);
    static Result verify(const QString &path, const QByteArray &signatureFile, const QByteArray &publicKeyPem);
    static Result verifyBytes(const QByteArray &data, const QByteArray &signatureFile, const QByteArray &publicKeyPem);
};

} // namespace tolvex
