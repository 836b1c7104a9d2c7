#include "core/logic/pages/configs/InstallerSignature.h"
#include "core/logic/stores/config/ConfigState.h"

#include "core/logic/pages/configs/SigningKey.h"

#include <QTemporaryDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

using Result = InstallerSignature::Result;

TEST(InstallerSignature, HoldsOnlyForTheSignedBytesAndTheMatchingKey) {
    const SigningKey key;
    const SigningKey other;
    const QByteArray installer = QByteArray("#!/bin/sh\necho installer\n").repeated(1000);
    const QByteArray signature = key.sign(installer);
    QByteArray flipped = installer;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
    QByteArray badSignature = signature;
    badSignature[3] = char(badSignature[3] ^ 0x80);
    const QByteArray rsaLikePem = "-----BEGIN PUBLIC KEY-----\nnot a key\n-----END PUBLIC KEY-----\n";

    struct Case {
        const char *what;
        QByteArray data;
        QByteArray signatureFile;
        QByteArray pem;
        Result expected;
    } cases[] = {
        {"signed bytes", installer, signature, key.publicPem(), Result::valid},
        {"Base64 signature file", installer, signature.toBase64() + "\n", key.publicPem(), Result::valid},
        {"one bit of the file flipped", flipped, signature, key.publicPem(), Result::invalid},
        {"one bit of the signature flipped", installer, badSignature, key.publicPem(), Result::invalid},
        {"another key", installer, signature, other.publicPem(), Result::invalid},
        {"the project's key", installer, signature, ConfigState::kUpdatePublicKey, Result::invalid},
        {"empty signature file", installer, {}, key.publicPem(), Result::malformed},
        {"short signature", installer, signature.left(63), key.publicPem(), Result::malformed},
        {"HTML error page", installer, "<html>404</html>", key.publicPem(), Result::malformed},
        {"not a key", installer, signature, rsaLikePem, Result::badKey},
        {"no key", installer, signature, {}, Result::badKey},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(InstallerSignature::verifyBytes(c.data, c.signatureFile, c.pem), c.expected) << c.what;
    }
}

TEST(InstallerSignature, ReadsTheFileFromDisk) {
    const SigningKey key;
    QTemporaryDir dir;
    const QString path = dir.filePath("setup.bin");
    const QByteArray installer(3 * 1024 * 1024, 'x');
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(installer);
    f.close();
    EXPECT_EQ(InstallerSignature::verify(path, key.sign(installer), key.publicPem()), Result::valid);
    EXPECT_EQ(InstallerSignature::verify(path, key.sign(installer + "y"), key.publicPem()), Result::invalid);
    EXPECT_EQ(InstallerSignature::verify(dir.filePath("missing"), key.sign(installer), key.publicPem()),
              Result::unreadable);
}

} // namespace
