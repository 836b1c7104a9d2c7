#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

namespace tolvex {

// Seals secret texts for the box files with AES-256-GCM: a version byte, a
// random 12-byte nonce, the cipher text and the 16-byte tag. Immutable once
// built, so the disk workers may use it on their threads.
class SecretSealer {
public:
    static constexpr int kKeySize = 32;
    static constexpr int kNonceSize = 12;

    // Fills a nonce of kNonceSize bytes. Random unless given: a test that
    // compares sealed bytes with stored ones needs them repeatable.
    using NonceSource = std::function<void(unsigned char *nonce)>;

    // key must hold kKeySize bytes.
    explicit SecretSealer(QByteArray key, NonceSource nonces = {});

    // Throws BoxError when the cipher fails (it does not in practice).
    QByteArray seal(const QByteArray &plain) const;
    // Nothing when the value was sealed under another key or was altered.
    std::optional<QByteArray> unseal(const QByteArray &sealed) const;

    // A fresh random key.
    static QByteArray generateKey();

private:
    QByteArray _key;
    NonceSource _nonces;
};

} // namespace tolvex
