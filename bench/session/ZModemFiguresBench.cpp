// ZMODEM figures of our client against two lrzsz processes on one sshd,
// round by round on the same file so that both see the same machine:
//   sz  the remote shell's sz sends into our session, against
//       `ssh -tt host sz F` whose ends a local rz holds;
//   rz  our session sends into the remote shell's rz, against
//       `ssh -tt host rz` whose ends a local sz holds.
// The pair's connection set-up (`ssh -tt host true`, timed in the same round)
// is taken off the lrzsz time, since our session is logged in already.
// Ratios are taken pair by pair; the median is reported.
//
//   zmodem_figures_bench [rounds=3] [size MiB=100]
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/term/DataWrittenController.h"
#include "session/term/SessionPrompts.h"
#include "session/term/TermModel.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "support/SshdFixture.h"
#include "session/BenchLoop.h"
#include "session/KeyedSshd.h"
#include "session/RandomFile.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

using namespace tolvex;
using namespace tolvex::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kLimitMs = 3600 * 1000;

QByteArray sha256Of(const QString &path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) {
        return {};
    }
    return h.result();
}

struct Rig : bench::KeyedSshd {
    QTemporaryDir remote, local, theirs;
    QString file;
    QByteArray digest;
    bool ready = false;

    explicit Rig(qint64 size) {
        if (!start()) {
            return;
        }
        // The file both sides send; random, so nothing compresses.
        file = local.filePath("z.bin");
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            error = "cannot write the file";
            return;
        }
        if (!bench::writeRandom(f, size, 9)) {
            error = "cannot write the file";
            return;
        }
        f.close();
        f.setPermissions(QFileDevice::Permissions(0x6644));
        digest = sha256Of(file);
        for (const QTemporaryDir *d : {&remote, &local, &theirs}) {
            ::chmod(QFile::encodeName(d->path()).constData(), 0777);
        }
        QFile::copy(file, remote.filePath("z.bin"));
        QFile(remote.filePath("z.bin")).setPermissions(QFileDevice::Permissions(0x6666));
        ready = true;
    }

    // One lrzsz pair through `ssh -tt`: the remote command's pty on one end,
    // the local program on both pipes of the ssh client (through a fifo).
    double lrzszPair(const QString &remoteCommand, const QString &localCommand, const QString &localDir) const {
        const QString ssh =
            "ssh -tt -e none " + openSshOptions("-p", sshd.port()).join(' ') + " " + SshdFixture::user() + "@127.0.0.1";
        const QString script = "cd " + localDir + " && rm -f p && mkfifo p && " + ssh + " '" + remoteCommand +
                               "' <p | " + localCommand + " >p; s=$?; rm -f p; exit $s";
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start("sh", {"-c", script});
        p.waitForFinished(kLimitMs);
        const double s = t.nsecsElapsed() / 1e9;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "lrzsz pair failed (%s): %s\n", qPrintable(script),
                         p.readAllStandardError().constData());
            return -1;
        }
        return s;
    }
};

// A logged-in session of ours with its prompt shown.
std::unique_ptr<TermModel> zmOpenSession(int port, DataWrittenController &sink, const TermEnvironment &env) {
    auto h = std::make_shared<HostModel>();
    h->id = h->name = QStringLiteral("zbench");
    h->ipAddress = "127.0.0.1";
    h->port = port;
    h->username = SshdFixture::user();
    h->password = SshdFixture::password();
    h->encoding = "utf-8";
    auto m = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, h->id, nullptr, env);
    startDetached(m->reConnect(&sink));
    bench::loopUntil([&] { return m->connectionState() == TermModel::Disconnected || m->zmodemTransfers(); }, 60000);
    if (!m->zmodemTransfers()) {
        return nullptr;
    }
    bench::loopUntil([&] { return m->terminal->buffer().getTextUtf8().find('$') != std::string::npos; }, 60000);
    return m;
}

// Types a command into our shell and waits for the marker it echoes at the end.
double ours(TermModel &m, const QString &command, int round) {
    const QString marker = QStringLiteral("zm-done-%1").arg(round);
    m.terminal->textInput((command + "; echo " + marker.left(3) + "''" + marker.mid(3) + "\r").toStdU32String());
    QElapsedTimer t;
    t.start();
    if (!bench::loopUntil([&] { return QString::fromStdString(m.terminal->buffer().getTextUtf8()).contains(marker); },
                          kLimitMs)) {
        return -1;
    }
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const qint64 size = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 100) * MiB;
    Rig rig(size);
    if (!rig.ready) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(rig.error));
        return 2;
    }
    TempHome home;
    openSessionStores();
    TermEnvironment env;
    env.pauses = {0, 0, 0};
    env.pauses.tickMs = 3600 * 1000; // the monitor's probes stay out of the way
    env.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    DataWrittenController sink;
    auto session = zmOpenSession(rig.sshd.port(), sink, env);
    if (!session) {
        std::fprintf(stderr, "cannot open our session\n");
        return 2;
    }
    const QString received = rig.local.filePath("in");
    QDir().mkpath(received);
    session->zmodemTransfers()->pickFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        co_return QString(received);
    };
    // Copies: the task's promise moves from what it is given.
    session->zmodemTransfers()->pickFile = [&]() -> QCoro::Task<std::optional<QString>> {
        co_return QString(rig.file);
    };
    const double mib = static_cast<double>(size) / MiB;
    const QString remoteCopy = rig.remote.filePath("z.bin");
    const QString theirCopy = rig.theirs.filePath("z.bin");
    std::vector<double> szRatio, rzRatio;
    for (int r = 0; r < rounds; ++r) {
        const double connect = rig.lrzszPair("true", "cat", rig.theirs.path());

        QFile::remove(QDir(received).filePath("z.bin"));
        const double oursSz = ours(*session, QStringLiteral("cd %1 && sz -q z.bin").arg(rig.remote.path()), r * 2);
        const bool oursSzOk = sha256Of(QDir(received).filePath("z.bin")) == rig.digest;
        QFile::remove(theirCopy);
        const double theirsSz =
            rig.lrzszPair(QStringLiteral("cd %1 && sz -q z.bin").arg(rig.remote.path()), "rz -q", rig.theirs.path()) -
            connect;
        const bool theirsSzOk = sha256Of(theirCopy) == rig.digest;

        QFile::remove(remoteCopy);
        const double oursRz = ours(*session, QStringLiteral("cd %1 && rz -q").arg(rig.remote.path()), r * 2 + 1);
        const bool oursRzOk = sha256Of(remoteCopy) == rig.digest;
        QFile::remove(remoteCopy);
        const double theirsRz = rig.lrzszPair(QStringLiteral("cd %1 && rz -q").arg(rig.remote.path()),
                                              QStringLiteral("sz -q %1").arg(rig.file), rig.theirs.path()) -
                                connect;
        const bool theirsRzOk = sha256Of(remoteCopy) == rig.digest;
        QFile::copy(rig.file, remoteCopy);
        QFile(remoteCopy).setPermissions(QFileDevice::Permissions(0x6666));

        std::printf("round %d: sz ours %.1f MiB/s%s, lrzsz %.1f MiB/s%s; rz ours %.1f MiB/s%s, lrzsz %.1f MiB/s%s "
                    "(set-up %.2f s)\n",
                    r + 1, mib / oursSz, oursSzOk ? "" : " (FILE DIFFERS)", mib / theirsSz,
                    theirsSzOk ? "" : " (FILE DIFFERS)", mib / oursRz, oursRzOk ? "" : " (FILE DIFFERS)",
                    mib / theirsRz, theirsRzOk ? "" : " (FILE DIFFERS)", connect);
        std::fflush(stdout);
        if (oursSz > 0 && theirsSz > 0 && oursSzOk && theirsSzOk) {
            szRatio.push_back(theirsSz / oursSz);
        }
        if (oursRz > 0 && theirsRz > 0 && oursRzOk && theirsRzOk) {
            rzRatio.push_back(theirsRz / oursRz);
        }
    }
    std::printf("sz into our client: %.0f %% of lrzsz's pair (median of %zu rounds, target >= 80 %%)\n",
                bench::median(szRatio) * 100, szRatio.size());
    std::printf("rz from our client: %.0f %% of lrzsz's pair (median of %zu rounds, target >= 80 %%)\n",
                bench::median(rzRatio) * 100, rzRatio.size());
    session.reset();
    closeSessionStores();
    return szRatio.size() == std::size_t(rounds) && rzRatio.size() == std::size_t(rounds) ? 0 : 1;
}
