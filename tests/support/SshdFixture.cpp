#include "support/SshdFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvex::test {

namespace {
QString readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeFile(const QString &path, const QString &text, bool append = false) {
    QFile f(path);
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    f.write(text.toUtf8());
    return true;
}

bool run(const QString &program, const QStringList &args, QString *output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(30000)) {
        return false;
    }
    if (output) {
        *output = QString::fromUtf8(p.readAll());
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

SshdFixture::SshdFixture() : SshdFixture(Options{}) {}

SshdFixture::SshdFixture(Options options) : _opt(std::move(options)) {
    // The user's side of sshd reads authorized_keys from here.
    ::chmod(_dir.path().toLocal8Bit().constData(), 0755);
    writeFile(_dir.filePath("authorized_keys"), QString());
    ::chmod(_dir.filePath("authorized_keys").toLocal8Bit().constData(), 0644);
}

SshdFixture::~SshdFixture() { stop(); }

QString SshdFixture::user() { return QStringLiteral("tolvextest"); }
QString SshdFixture::password() { return QStringLiteral("Tolvex-test-pw-1"); }

bool SshdFixture::userReady(QString *why) {
    if (getpwnam(user().toLocal8Bit().constData())) {
        return true;
    }
    if (::geteuid() == 0) {
        const QString script = qEnvironmentVariable("TOLVEX_SOURCE_DIR") + QStringLiteral("/scripts/test-setup.sh");
        QString out;
        if (QFile::exists(script) && run(QStringLiteral("/bin/bash"), {script}, &out) &&
            getpwnam(user().toLocal8Bit().constData())) {
            return true;
        }
        if (why) {
            *why = QStringLiteral("could not create the test user %1: %2").arg(user(), out);
        }
        return false;
    }
    if (why) {
        *why = QStringLiteral("the test user %1 is missing and we are not root; run scripts/test-setup.sh as root")
                   .arg(user());
    }
    return false;
}

int SshdFixture::freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return s.serverPort();
}

std::optional<SshdFixture::KeyPair> SshdFixture::makeKey(const QString &type, const QString &passphrase, bool pem) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("id"));
    QStringList args{QStringLiteral("-q"),
                     QStringLiteral("-t"),
                     type,
                     QStringLiteral("-N"),
                     passphrase,
                     QStringLiteral("-f"),
                     path,
                     QStringLiteral("-C"),
                     QStringLiteral("tolvex-test")};
    if (type == QLatin1String("rsa")) {
        args << QStringLiteral("-b") << QStringLiteral("2048");
    }
    if (pem) {
        args << QStringLiteral("-m") << QStringLiteral("PEM");
    }
    if (!run(QStringLiteral("ssh-keygen"), args)) {
        return std::nullopt;
    }
    return KeyPair{readFile(path), readFile(path + QStringLiteral(".pub")).trimmed()};
}

void SshdFixture::authorize(const QString &publicKeyLine) {
    writeFile(_dir.filePath("authorized_keys"), publicKeyLine + '\n', true);
}

QString SshdFixture::hostKeyLine() const {
    const QStringList parts = readFile(_dir.filePath("host_key.pub")).split(' ');
    return parts.size() >= 2 ? parts[0] + ' ' + parts[1] : QString();
}

QString SshdFixture::log() const { return readFile(_dir.filePath("sshd.log")); }

QStringList SshdFixture::connections() const {
    QStringList found;
    static const QRegularExpression line(QStringLiteral("Connection from (\\S+) port (\\d+)"));
    for (auto it = line.globalMatch(log()); it.hasNext();) {
        found << it.next().captured(0);
    }
    return found;
}

bool SshdFixture::generateHostKey(QString *error) {
    QFile::remove(_dir.filePath("host_key"));
    QFile::remove(_dir.filePath("host_key.pub"));
    if (!run(QStringLiteral("ssh-keygen"),
             {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
              QStringLiteral("-f"), _dir.filePath("host_key")})) {
        if (error) {
            *error = QStringLiteral("ssh-keygen failed");
        }
        return false;
    }
    return true;
}

bool SshdFixture::writeConfig(QString *error) {
    QStringList c;
    c << QStringLiteral("ListenAddress %1").arg(_opt.listenAddress) << QStringLiteral("Port %1").arg(_port)
      << QStringLiteral("HostKey %1").arg(_dir.filePath("host_key"))
      << QStringLiteral("AuthorizedKeysFile %1").arg(_dir.filePath("authorized_keys")) << QStringLiteral("PidFile none")
      << QStringLiteral("StrictModes no") << QStringLiteral("UsePAM yes") << QStringLiteral("PubkeyAuthentication yes")
      << QStringLiteral("PasswordAuthentication %1").arg(_opt.password ? "yes" : "no")
      << QStringLiteral("KbdInteractiveAuthentication %1").arg(_opt.keyboardInteractive ? "yes" : "no")
      << QStringLiteral("PermitRootLogin no") << QStringLiteral("AllowTcpForwarding yes") << QStringLiteral("UseDNS no")
      << QStringLiteral("PrintMotd no") << QStringLiteral("PrintLastLog no") << QStringLiteral("MaxStartups 50")
      << QStringLiteral("MaxSessions %1").arg(_opt.maxSessions) << QStringLiteral("LogLevel DEBUG1")
      << QStringLiteral("ClientAliveInterval 0");
    if (_opt.sftp) {
        c << QStringLiteral("Subsystem sftp internal-sftp");
    }
    if (!_opt.permitOpen.isEmpty()) {
        c << QStringLiteral("PermitOpen %1").arg(_opt.permitOpen.join(' '));
    }
    if (!writeFile(_dir.filePath("sshd_config"), c.join('\n') + '\n')) {
        if (error) {
            *error = QStringLiteral("cannot write sshd_config");
        }
        return false;
    }
    return true;
}

bool SshdFixture::start(QString *error) {
    QDir().mkpath(QStringLiteral("/run/sshd"));
    if (!QFile::exists(_dir.filePath("host_key")) && !generateHostKey(error)) {
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0 || _port == 0) {
            _port = freePort();
        }
        if (!writeConfig(error)) {
            return false;
        }
        QFile::remove(_dir.filePath("sshd.log"));
        _proc = std::make_unique<QProcess>();
        _proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A crashed test must not leave its server behind.
        _proc->setChildProcessModifier([]() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        const QStringList sshd{QStringLiteral("/usr/sbin/sshd"), QStringLiteral("-D"), QStringLiteral("-f"),
                               _dir.filePath("sshd_config"),     QStringLiteral("-E"), _dir.filePath("sshd.log")};
        QStringList command = sshd;
        if (!_opt.bindMounts.isEmpty()) {
            // A mount namespace of its own; sh binds the folders, then execs the
            // server in place, so the process we stop is still the server.
            QString script = QStringLiteral("set -e;");
            QStringList folders;
            for (const auto &[source, target] : _opt.bindMounts) {
                script += QStringLiteral(" mount --bind \"$1\" \"$2\"; shift 2;");
                folders << source << target;
            }
            command = QStringList{QStringLiteral("unshare"),
                                  QStringLiteral("--mount"),
                                  QStringLiteral("--propagation"),
                                  QStringLiteral("private"),
                                  QStringLiteral("sh"),
                                  QStringLiteral("-c"),
                                  script + QStringLiteral(" exec \"$@\""),
                                  QStringLiteral("sh")} +
                      folders + command;
        }
        if (!_opt.netns.isEmpty()) {
            // ip execs its command in place: the process we stop is the server itself.
            command = QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), _opt.netns} +
                      command;
        }
        _proc->start(command[0], command.mid(1));
        if (!_proc->waitForStarted(5000)) {
            if (error) {
                *error = QStringLiteral("cannot start /usr/sbin/sshd");
            }
            _proc.reset();
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (log().contains(QStringLiteral("Server listening on"))) {
                return true;
            }
            if (_proc->state() == QProcess::NotRunning || _proc->waitForFinished(0)) {
                break; // it died: most likely the port was taken meanwhile
            }
            QThread::msleep(10);
        }
        if (error) {
            *error = QStringLiteral("sshd did not start: ") + log();
        }
        stop();
    }
    return false;
}

void SshdFixture::stop() {
    if (!_proc) {
        return;
    }
    if (_proc->state() != QProcess::NotRunning) {
        _proc->terminate();
        if (!_proc->waitForFinished(3000)) {
            _proc->kill();
            _proc->waitForFinished(3000);
        }
    }
    _proc.reset();
}

bool SshdFixture::changeHostKey(QString *error) {
    stop();
    return generateHostKey(error) && start(error);
}

} // namespace tolvex::test
