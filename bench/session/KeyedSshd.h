#pragma once

#include "support/SshdFixture.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace tolvex::bench {

// The benches' server: the test sshd with a key of its own authorised, its
// private half in a file for OpenSSH's clients, which run beside ours.
struct KeyedSshd {
    test::SshdFixture sshd;
    QTemporaryDir keys;
    QString key; // the private key's file
    QString error;

    // False with `error` set when the user, the key or the server is missing.
    bool start() {
        if (!test::SshdFixture::userReady(&error)) {
            return false;
        }
        auto pair = test::SshdFixture::makeKey("ed25519", "");
        if (!pair) {
            error = "ssh-keygen failed";
            return false;
        }
        sshd.authorize(pair->publicKey);
        key = keys.filePath("id");
        QFile k(key);
        if (!k.open(QIODevice::WriteOnly) || k.write(pair->privateKey.toUtf8()) < 0) {
            error = "cannot write the key";
            return false;
        }
        k.close();
        k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return sshd.start(&error);
    }

    // OpenSSH's client options for this server: our key, no stored host keys, no prompts.
    QStringList openSshOptions(const QString &portFlag, int port) const {
        return {"-q",
                "-F",
                "/dev/null",
                "-i",
                key,
                "-o",
                "StrictHostKeyChecking=no",
                "-o",
                "UserKnownHostsFile=/dev/null",
                "-o",
                "BatchMode=yes",
                portFlag,
                QString::number(port)};
    }
};

} // namespace tolvex::bench
