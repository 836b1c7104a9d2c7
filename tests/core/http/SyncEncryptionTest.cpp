// The backup cipher against vectors made outside this code base: the legacy
// ones with `openssl enc -aes-128-cbc` over SHA-256 of the obfuscated
// password, the v2 one with Python's hashlib.scrypt and AES-GCM.
#include "core/common/util/SyncEncryption.h"
#include "core/common/util/Toast.h"
#include "core/model/SynV2.h"
#include "core/model/Json.h"
#include "support/RunTask.h"
#include "support/ToastRecorder.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <vector>

namespace tolvex::test {
namespace {

const QString kEmptySnapshot = QStringLiteral(
    R"({"hosts":[],"commands":[],"certificates":[],"groups":[],"commandGroups":[],"notes":[],"noteGroups":[],"forwards":[]})");

class ToastLog {
public:
    ToastLog() {
        ToastRecorder::install([this](const ToastMessage &t) { toasts.push_back(t); });
    }
    ~ToastLog() { Registry::remove<ToastPresenter>(); }
    std::vector<ToastMessage> toasts;
};

TEST(SyncCipherLegacy, MatchesTheVectorsOfAnIndependentImplementation) {
    struct Case {
        QString password, plain, cipher;
    };
    const Case cases[] = {
        {"abc", kEmptySnapshot,
         "W65w43IlTFzDS4mp03QivSLWo9QgTUqvsmE7T3WLIN0MGT/hP6LlUNBlQqJ/x1X1jNA+RmKJq2UP4N7XDXBWol0arrrqeE7/"
         "NG3mVqkD7lRolLAwE6dRmpJOm2xolyBtaUrWkci23PaxORnhMMuJlD6DNkHFE7lWmrKvOpByCzY="},
        {QStringLiteral("密码1"), kEmptySnapshot,
         "Jyz8U4UDIO0h2l87BZdAGkZKxG4adJwhZe2fVi2E3qB9g24H8niiRU/Q2HO7wvz/0GnSBZ1gCVs0g5/QPBeKJg4jFaC/"
         "0RyJOggTsfRyIpaSZcei/YliBxPO6pH6DEZ03jZfjCjD8d3xjKrBQKkrYDcxb/ffXqbdh1E+Xe++1bQ="},
        {"abc", "abc", "RWndlYlpkW0RNJKGMY3FsA=="},
        // Outside the BMP each surrogate half becomes U+FFFD once reversed apart.
        {QStringLiteral("a\U0001F600"), "abc", "Rfy3E0q7rchqARzErWFxEA=="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(SyncCipher::encryptLegacy(c.password, c.plain), c.cipher);
        EXPECT_EQ(SyncCipher::decryptLegacy(c.password, c.cipher), c.plain);
        EXPECT_EQ(SyncCipher::decrypt(c.password, c.cipher), c.plain);
    }
}

TEST(SyncCipherLegacy, SizesOfTheEmptySnapshotAndBlockPadding) {
    EXPECT_EQ(kEmptySnapshot.size(), 116);
    const QString cipher = SyncCipher::encryptLegacy("pw", kEmptySnapshot);
    EXPECT_EQ(cipher.size(), 172);
    EXPECT_EQ(QByteArray::fromBase64(cipher.toLatin1()).size(), 128);
    // Padding always adds 1 to 16 bytes.
    for (auto [plainBytes, cipherBytes] : {std::pair{3, 16}, std::pair{15, 16}, std::pair{16, 32}, std::pair{0, 16}}) {
        const QString c = SyncCipher::encryptLegacy("pw", QString(plainBytes, QLatin1Char('x')));
        EXPECT_EQ(c.size() % 4, 0);
        EXPECT_EQ(QByteArray::fromBase64(c.toLatin1()).size(), cipherBytes) << plainBytes;
    }
    EXPECT_EQ(SyncCipher::encryptLegacy("pw", "same"), SyncCipher::encryptLegacy("pw", "same"));
}

TEST(SyncCipherLegacy, ObfuscationAndItsKeyEquivalences) {
    EXPECT_EQ(SyncCipher::obfuscatePassword("abc"), "c~b~a");
    EXPECT_EQ(SyncCipher::obfuscatePassword("x"), "x");
    EXPECT_EQ(SyncCipher::obfuscatePassword(""), "");
    EXPECT_EQ(SyncCipher::obfuscatePassword(QStringLiteral("a\U0001F600")).size(), 5);
    EXPECT_EQ(SyncCipher::utf8WithReplacement(QString(QChar(0xD83D))), QByteArray("\xEF\xBF\xBD"));
    EXPECT_EQ(SyncCipher::utf8WithReplacement(QStringLiteral("\U0001F600")), QByteArray("\xF0\x9F\x98\x80"));
    // Two passwords that differ only in which non-BMP characters stand at one place share a key.
    const QString c = SyncCipher::encryptLegacy(QStringLiteral("k\U0001F600"), "text");
    EXPECT_EQ(SyncCipher::decryptLegacy(QStringLiteral("k\U0001F431"), c), QStringLiteral("text"));
}

TEST(SyncCipherLegacy, UnreadableTextsFail) {
    const QString good = SyncCipher::encryptLegacy("abc", "some text of two blocks...");
    const QString cases[] = {"", "not base64!", "QUJD", good.left(good.size() - 4), good};
    for (const auto &text : cases) {
        const QString password = text == good ? QStringLiteral("abd") : QStringLiteral("abc");
        const auto plain = SyncCipher::decryptLegacy(password, text);
        // A wrong password may end in a valid padding by chance; then it is not the text.
        EXPECT_TRUE(!plain || *plain != QLatin1String("some text of two blocks...")) << text.toStdString();
        if (text != good) {
            EXPECT_FALSE(plain) << text.toStdString();
        }
    }
}

TEST(SyncCipherV2, ReadsAVectorOfAnIndependentImplementation) {
    const QString vector = "v2$AAECAwQFBgcICQoLDA0ODyAhIiMkJSYnKCkqK3a2mJ5gZaGPQYLVakdcNwKUV2EX0rDFricw";
    EXPECT_EQ(SyncCipher::decryptV2(QStringLiteral("密码1"), vector), QStringLiteral("主机 abc"));
    EXPECT_EQ(SyncCipher::decrypt(QStringLiteral("密码1"), vector), QStringLiteral("主机 abc"));
    EXPECT_FALSE(SyncCipher::decrypt(QStringLiteral("密码2"), vector));
}

TEST(SyncCipherV2, FreshSaltAndNonceAndAnyChangeFails) {
    const QString plain = QStringLiteral("{\"notes\":[\"笔记 ✓\"]}");
    const QString a = SyncCipher::encryptV2("pw", plain);
    const QString b = SyncCipher::encryptV2("pw", plain);
    ASSERT_TRUE(a.startsWith("v2$"));
    EXPECT_NE(a, b);
    const QByteArray raw = QByteArray::fromBase64(a.mid(3).toLatin1());
    EXPECT_EQ(raw.size(), 16 + 12 + plain.toUtf8().size() + 16);
    EXPECT_NE(raw.left(16), QByteArray::fromBase64(b.mid(3).toLatin1()).left(16)); // salt
    EXPECT_EQ(SyncCipher::decrypt("pw", a), plain);

    // Every byte is covered: salt, nonce, ciphertext and tag.
    for (int at : {0, 16, 28, int(raw.size()) - 1}) {
        QByteArray flipped = raw;
        flipped[at] = char(flipped[at] ^ 0x01);
        EXPECT_FALSE(SyncCipher::decrypt("pw", "v2$" + QString::fromLatin1(flipped.toBase64()))) << at;
    }
    EXPECT_FALSE(SyncCipher::decrypt("pw", "v2$" + QString::fromLatin1(raw.left(30).toBase64())));
    EXPECT_FALSE(SyncCipher::decrypt("pw", "v2$%%%"));
    EXPECT_FALSE(SyncCipher::decrypt("wrong", a));
}

TEST(SyncEncryptionAsync, EncryptionWritesV2AndDecodeWarnsOnFailure) {
    ToastLog log;
    const QString text = runTask(encryption(QStringLiteral("pw"), kEmptySnapshot));
    EXPECT_TRUE(text.startsWith("v2$"));
    EXPECT_EQ(runTask(decode(QStringLiteral("pw"), text)), kEmptySnapshot);
    EXPECT_TRUE(log.toasts.empty());
    // A legacy text is still read.
    EXPECT_EQ(runTask(decode(QStringLiteral("abc"), QStringLiteral("RWndlYlpkW0RNJKGMY3FsA=="))), "abc");

    for (const QString &bad : {text, QStringLiteral("not base64")}) {
        log.toasts.clear();
        EXPECT_EQ(runTask(decode(QStringLiteral("other"), bad)), QString());
        ASSERT_EQ(log.toasts.size(), 1u);
        EXPECT_EQ(log.toasts[0].title, "同步失败");
        EXPECT_EQ(log.toasts[0].text, "信息解密失败，请检查同步密码是否正确");
        EXPECT_EQ(log.toasts[0].kind, ToastKind::warning);
    }
}

TEST(BackupSummaryTest, SizeRoundsHalvesAwayFromZero) {
    for (auto [length, kb] : {std::pair{0, 0}, std::pair{508, 0}, std::pair{511, 0}, std::pair{512, 1},
                              std::pair{1532, 1}, std::pair{1536, 2}, std::pair{172, 0}}) {
        EXPECT_EQ(BackupSummary::sizeOf(length), kb) << length;
    }
}

TEST(BackupSummaryTest, TextFormAndStrictReading) {
    BackupSummary s{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(s.toText(), R"({"hosts":1,"commands":2,"certificates":3,"groups":4,"commandGroups":5,"notes":6,)"
                          R"("noteGroups":7,"forwards":8,"size":9})");
    EXPECT_EQ(BackupSummary::fromText(QString::fromStdString(s.toText())), s);
    // "forwards" is not needed; the others are integers.
    const auto withoutForwards = BackupSummary::fromText(
        R"({"hosts":1,"commands":2,"certificates":3,"groups":4,"commandGroups":5,"notes":6,"noteGroups":7,"size":9})");
    ASSERT_TRUE(withoutForwards);
    EXPECT_EQ(withoutForwards->forwards, 0);
    for (
        const char *bad :
        {"", "[]", "not json",
         R"({"hosts":"1","commands":2,"certificates":3,"groups":4,"commandGroups":5,"notes":6,"noteGroups":7,"size":9})",
         R"({"hosts":1,"commands":2,"certificates":3,"groups":4,"commandGroups":5,"notes":6,"noteGroups":7})",
         R"({"hosts":1.5,"commands":2,"certificates":3,"groups":4,"commandGroups":5,"notes":6,"noteGroups":7,"size":9})"}) {
        EXPECT_FALSE(BackupSummary::fromText(QString::fromUtf8(bad))) << bad;
    }
}

TEST(SynV2Test, ReadsTheServiceFormsStrictly) {
    const Json full{{"id", "b1"},
                    {"userId", 7},
                    {"content", "v2$x"},
                    {"createAt", "2024-05-01T10:02:00+08:00"},
                    {"numberContent", "{}"}};
    const SynV2 s = SynV2::fromJson(full);
    EXPECT_EQ(s.id, "b1");
    EXPECT_EQ(s.userId, 7);
    EXPECT_EQ(s.content, "v2$x");
    EXPECT_EQ(s.createAt, DateTime::parseIso(u"2024-05-01T02:02:00Z"));
    EXPECT_EQ(s.toString(),
              "SynV2{id: b1, userId: 7, content: v2$x, createAt: 2024-05-01T02:02:00.000Z, numberContent: {}}");
    Json listed = full;
    listed.erase("content");
    EXPECT_EQ(SynV2::fromJson(listed).content, "");
    listed["createAt"] = "2024-05-01 10:02:00";
    EXPECT_EQ(SynV2::fromJson(listed).createAt.toQDateTime().toString("HH:mm"), "10:02");
    for (const char *missing : {"id", "userId", "createAt", "numberContent"}) {
        Json j = full;
        j.erase(missing);
        EXPECT_ANY_THROW(SynV2::fromJson(j)) << missing;
    }
    Json wrongType = full;
    wrongType["userId"] = "7";
    EXPECT_ANY_THROW(SynV2::fromJson(wrongType));
    EXPECT_EQ(SynV2::fromJson(s.toJson()).toString(), s.toString());
}

} // namespace
} // namespace tolvex::test
