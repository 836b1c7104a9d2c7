#pragma once

#include <QByteArray>

#include <optional>

namespace tolvex {

// Seals secret texts for the box files with AES-256-GCM: a version byte, a
// random 12-byte nonce, the cipher text and the 16-byte tag. Immutable once
// built, so the disk workers may use it on their threads.
class SecretSealer {
public:
    static constexpr int kKeySize = 32;

    // key must hold kKeySize bytes.
    explicit SecretSealer(QByteArray key);

    // Throws BoxError when the cipher fails (it does not in practice).
    QByteArray seal(const QByteArray &plain) const;
    // Nothing when the value was sealed under another key or was altered.
    std::optional<QByteArray> unseal(const QByteArray &sealed) const;

    // A fresh random key.
    static QByteArray generateKey();

private:
    QByteArray _key;
};

} // namespace tolvex
