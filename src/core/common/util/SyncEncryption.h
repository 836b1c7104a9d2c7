#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tolvex {

// The cipher of the cloud backups. Two formats are read:
// - "v2$" + Base64(salt 16 | nonce 12 | AES-256-GCM ciphertext | tag 16), the
//   key from scrypt (N = 2^15, r = 8, p = 1) over the UTF-8 password and the
//   salt; every backup written gets this form.
// - any other text: the first format, AES-128-CBC with PKCS#7 padding, key and
//   vector the two halves of SHA-256 over the obfuscated password, no salt and
//   no integrity check. Read only (the writer stays for its test vectors).
// The functions below are pure and synchronous; the scrypt ones take a good
// part of a second, so the application calls them through encryption/decode.
class SyncCipher {
public:
    static constexpr char kSeparator = '~';
    static inline const QString kV2Prefix = QStringLiteral("v2$");
    static constexpr int kSaltSize = 16;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;
    static constexpr int kScryptLogN = 15;
    static constexpr int kScryptR = 8;
    static constexpr int kScryptP = 1;

    // The password's UTF-16 units reversed and joined by the separator.
    static QString obfuscatePassword(const QString &password);
    // UTF-8 with every lone surrogate unit as U+FFFD.
    static QByteArray utf8WithReplacement(const QString &text);

    static QString encryptLegacy(const QString &password, const QString &text);
    static std::optional<QString> decryptLegacy(const QString &password, const QString &text);

    // Fresh random salt and nonce each call.
    static QString encryptV2(const QString &password, const QString &text);
    // Nothing for a wrong password, a changed byte, or a text not of the form.
    static std::optional<QString> decryptV2(const QString &password, const QString &text);

    // By the text's form.
    static std::optional<QString> decrypt(const QString &password, const QString &text);
};

// The backup text of the snapshot (the v2 form), derived off the UI thread.
// Throws std::runtime_error when the cipher fails (it does not in practice).
QCoro::Task<QString> encryption(QString password, QString text);

// The plaintext of a backup text of either form; "" after the warning toast
// "同步失败" when it cannot be read with this password. Never throws.
QCoro::Task<QString> decode(QString password, QString text);

// Same as SyncCipher::obfuscatePassword.
QString obfuscatePassword(const QString &password);

} // namespace tolvex
