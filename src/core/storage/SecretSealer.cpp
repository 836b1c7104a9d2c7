#include "core/storage/SecretSealer.h"

#include "core/storage/BoxError.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QRandomGenerator>

#include <array>
#include <memory>

namespace tolvex {

namespace {
constexpr char kVersion = 1;
constexpr int kTagSize = 16;
// Binds sealed values to this use, so bytes sealed for another purpose under the same key do not open.
constexpr unsigned char kAad[] = {'t', 'o', 'l', 'v', 'e', 'x', '-', 'b', 'o', 'x'};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
CipherCtx newCtx() { return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }
} // namespace

SecretSealer::SecretSealer(QByteArray key, NonceSource nonces) : _key(std::move(key)), _nonces(std::move(nonces)) {
    if (_key.size() != kKeySize) {
        throw BoxError("The sealing key has a wrong length.");
    }
}

QByteArray SecretSealer::generateKey() {
    // From the system's own generator: OpenSSL's first RAND_bytes sets up its
    // whole random source (14-26 ms here), which a first start would wait for
    // before its first box opens.
    static_assert(kKeySize % sizeof(quint32) == 0);
    std::array<quint32, kKeySize / sizeof(quint32)> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.data()), kKeySize);
}

QByteArray SecretSealer::seal(const QByteArray &plain) const {
    QByteArray out(1 + kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    o[0] = kVersion;
    unsigned char *nonce = o + 1;
    unsigned char *cipher = nonce + kNonceSize;
    if (_nonces) {
        _nonces(nonce);
    } else if (RAND_bytes(nonce, kNonceSize) != 1) {
        throw BoxError("Could not seal a value: no random bytes.");
    }
    auto ctx = newCtx();
    int len = 0;
    const auto *key = reinterpret_cast<const unsigned char *>(_key.constData());
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, kAad, sizeof kAad) == 1 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, cipher + plain.size()) == 1;
    if (!ok) {
        throw BoxError("Could not seal a value.");
    }
    return out;
}

std::optional<QByteArray> SecretSealer::unseal(const QByteArray &sealed) const {
    if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kVersion) {
        return std::nullopt;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = in + 1;
    const unsigned char *cipher = nonce + kNonceSize;
    const int cipherSize = int(sealed.size()) - 1 - kNonceSize - kTagSize;
    QByteArray tag(reinterpret_cast<const char *>(cipher + cipherSize), kTagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    auto ctx = newCtx();
    int len = 0;
    const auto *key = reinterpret_cast<const unsigned char *>(_key.constData());
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, kAad, sizeof kAad) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &len, cipher, cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + len, &len) == 1;
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

} // namespace tolvex
