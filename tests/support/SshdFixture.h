#pragma once

#include <QString>
#include <QStringList>
#include <QPair>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QProcess;

namespace tolvex::test {

// A private OpenSSH server on 127.0.0.1 with its own config, host key and
// authorized keys in a temporary folder, on a port chosen at run time.
// Logins use the throwaway user made by scripts/test-setup.sh.
class SshdFixture {
public:
    struct Options {
        bool password = true;
        bool keyboardInteractive = true;
        bool sftp = true;
        QStringList permitOpen = {}; // "host:port" the server may tunnel to; empty = any
        QString listenAddress = QStringLiteral("127.0.0.1");
        int maxSessions = 50; // session channels (shells, commands, SFTP) per connection
        QString netns = {}; // runs inside this network namespace (see NetNamespace)
        // Folders this server sees in place of others ({source, target}: the
        // server finds source's files at target), so two servers on one disk
        // can hold different files under one path.
        QList<QPair<QString, QString>> bindMounts = {};
    };

    SshdFixture();
    explicit SshdFixture(Options options);
    ~SshdFixture();
    SshdFixture(const SshdFixture &) = delete;
    SshdFixture &operator=(const SshdFixture &) = delete;

    // Starts sshd; false with the reason when it cannot.
    bool start(QString *error = nullptr);
    void stop();
    // Replaces the host key and restarts on the same port.
    bool changeHostKey(QString *error = nullptr);

    int port() const { return _port; }
    QString folder() const { return _dir.path(); }
    QString log() const;
    // "Connection from <address> port <n>" lines of the log: every TCP client so far.
    QStringList connections() const;
    // The server's host key as "type base64".
    QString hostKeyLine() const;

    void authorize(const QString &publicKeyLine);

    static QString user();
    static QString password();
    // True when the test user exists (made on demand when running as root).
    static bool userReady(QString *why);

    struct KeyPair {
        QString privateKey; // the key file's text
        QString publicKey;  // one authorized_keys line
    };
    // ssh-keygen: type "ed25519" or "rsa"; pem=true writes the classic PEM form.
    static std::optional<KeyPair> makeKey(const QString &type, const QString &passphrase, bool pem = false);

    // A free TCP port on 127.0.0.1 at this moment.
    static int freePort();

private:
    bool writeConfig(QString *error);
    bool generateHostKey(QString *error);

    Options _opt;
    QTemporaryDir _dir;
    int _port = 0;
    std::unique_ptr<QProcess> _proc;
};

} // namespace tolvex::test
