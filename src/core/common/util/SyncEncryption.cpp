#include "core/common/util/SyncEncryption.h"

#include "core/common/util/Background.h"
#include "core/common/util/Toast.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace tolvex {

namespace sync_cipher_detail {

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
Ctx newCipherCtx() { return Ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

unsigned char *bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }
const unsigned char *bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

struct LegacyKey {
    QByteArray key; // 16
    QByteArray iv;  // 16
};

LegacyKey legacyKey(const QString &password) {
    const QByteArray material = SyncCipher::utf8WithReplacement(SyncCipher::obfuscatePassword(password));
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(bytes(material), size_t(material.size()), digest);
    return {QByteArray(reinterpret_cast<const char *>(digest), 16),
            QByteArray(reinterpret_cast<const char *>(digest) + 16, 16)};
}

// Standard alphabet, padded, nothing else accepted.
std::optional<QByteArray> strictBase64(const QString &text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.size() % 4 != 0) {
        return std::nullopt;
    }
    return std::move(decoded.decoded);
}

QByteArray scryptKey(const QString &password, const QByteArray &salt) {
    const QByteArray pw = password.toUtf8();
    QByteArray key(32, '\0');
    const std::uint64_t n = std::uint64_t(1) << SyncCipher::kScryptLogN;
    // 128 · r · N bytes of work memory, with room above OpenSSL's 32 MiB default.
    const std::uint64_t maxMem = 128 * SyncCipher::kScryptR * n * 2;
    if (EVP_PBE_scrypt(pw.constData(), size_t(pw.size()), bytes(salt), size_t(salt.size()), n, SyncCipher::kScryptR,
                       SyncCipher::kScryptP, maxMem, bytes(key), size_t(key.size())) != 1) {
        throw std::runtime_error("scrypt failed");
    }
    return key;
}

} // namespace sync_cipher_detail

using namespace sync_cipher_detail;

QString SyncCipher::obfuscatePassword(const QString &password) {
    QString out;
    out.reserve(password.size() * 2);
    for (qsizetype i = password.size() - 1; i >= 0; --i) {
        out.append(password.at(i));
        if (i > 0) {
            out.append(QLatin1Char(kSeparator));
        }
    }
    return out;
}

QByteArray SyncCipher::utf8WithReplacement(const QString &text) {
    QByteArray out;
    out.reserve(text.size() * 3);
    auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xF0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3F)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            put(QChar::surrogateToUcs4(u, text.at(i + 1).unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

QString SyncCipher::encryptLegacy(const QString &password, const QString &text) {
    const LegacyKey k = legacyKey(password);
    const QByteArray plain = text.toUtf8();
    QByteArray out(plain.size() + 16, '\0');
    int len = 0;
    int tail = 0;
    Ctx ctx = newCipherCtx();
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(k.key), bytes(k.iv)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1) {
        throw std::runtime_error("AES-128-CBC failed");
    }
    out.resize(len + tail);
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> SyncCipher::decryptLegacy(const QString &password, const QString &text) {
    const auto cipher = strictBase64(text);
    if (!cipher || cipher->isEmpty() || cipher->size() % 16 != 0) {
        return std::nullopt;
    }
    const LegacyKey k = legacyKey(password);
    QByteArray out(cipher->size() + 16, '\0');
    int len = 0;
    int tail = 0;
    Ctx ctx = newCipherCtx();
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(k.key), bytes(k.iv)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(*cipher), int(cipher->size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1) {
        return std::nullopt; // a bad padding
    }
    out.resize(len + tail);
    return QString::fromUtf8(out);
}

QString SyncCipher::encryptV2(const QString &password, const QString &text) {
    QByteArray salt(kSaltSize, '\0');
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(bytes(salt), kSaltSize) != 1 || RAND_bytes(bytes(nonce), kNonceSize) != 1) {
        throw std::runtime_error("no random bytes");
    }
    const QByteArray key = scryptKey(password, salt);
    const QByteArray plain = text.toUtf8();
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    int len = 0;
    int tail = 0;
    Ctx ctx = newCipherCtx();
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), bytes(cipher), &len, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), bytes(cipher) + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(tag)) != 1) {
        throw std::runtime_error("AES-256-GCM failed");
    }
    cipher.resize(len + tail);
    return kV2Prefix + QString::fromLatin1((salt + nonce + cipher + tag).toBase64());
}

std::optional<QString> SyncCipher::decryptV2(const QString &password, const QString &text) {
    if (!text.startsWith(kV2Prefix)) {
        return std::nullopt;
    }
    const auto raw = strictBase64(text.mid(kV2Prefix.size()));
    if (!raw || raw->size() < kSaltSize + kNonceSize + kTagSize) {
        return std::nullopt;
    }
    const QByteArray salt = raw->left(kSaltSize);
    const QByteArray nonce = raw->mid(kSaltSize, kNonceSize);
    const QByteArray cipher = raw->mid(kSaltSize + kNonceSize, raw->size() - kSaltSize - kNonceSize - kTagSize);
    QByteArray tag = raw->right(kTagSize);
    const QByteArray key = scryptKey(password, salt);
    QByteArray plain(cipher.size() + 16, '\0');
    int len = 0;
    int tail = 0;
    Ctx ctx = newCipherCtx();
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(cipher), int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &tail) != 1) {
        return std::nullopt; // the tag does not match
    }
    plain.resize(len + tail);
    return QString::fromUtf8(plain);
}

std::optional<QString> SyncCipher::decrypt(const QString &password, const QString &text) {
    return text.startsWith(kV2Prefix) ? decryptV2(password, text) : decryptLegacy(password, text);
}

QCoro::Task<QString> encryption(QString password, QString text) {
    // Named: GCC 12 destroys temporaries inside a co_await expression (a lambda's captures) twice.
    auto job = inBackground([password, text] { return SyncCipher::encryptV2(password, text); });
    co_return co_await std::move(job);
}

QCoro::Task<QString> decode(QString password, QString text) {
    std::optional<QString> plain;
    try {
        auto job = inBackground([password, text] { return SyncCipher::decrypt(password, text); });
        plain = co_await std::move(job);
    } catch (...) {
        plain.reset();
    }
    if (!plain) {
        showToastFlat(QStringLiteral("同步失败"), QStringLiteral("信息解密失败，请检查同步密码是否正确"),
                      ToastKind::warning);
        co_return QString();
    }
    co_return *plain;
}

QString obfuscatePassword(const QString &password) { return SyncCipher::obfuscatePassword(password); }

} // namespace tolvex
