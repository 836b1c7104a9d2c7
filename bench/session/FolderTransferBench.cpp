// Folder transfers through the file manager's path (pack here, SFTP upload,
// tar on the host; and back) against OpenSSH's `tar c | ssh tar x` and
// `ssh tar cz | tar xz` (and plain `ssh tar c | tar x`) on the same loopback
// sshd, for 10,000 small random files, 10,000 small text files and one 1 GiB
// file of random data, ours and theirs interleaved, several rounds. Prints wall
// time and the peak resident memory of this process (ours) or of the tar and
// ssh children (theirs), and per case the median of ours / theirs in speed
// (theirs' time over ours: 1.0 is as fast, above is faster). A round that
// comes first warms the caches for both sides and is not counted; every
// transfer's result is compared with its source, and a wrong one fails the
// run. Arguments: [big file MiB=1024, 0 leaves that case out] [rounds=3];
// bench/session/folder-figures.sh builds it and runs it pinned.
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/sftp/FolderTransfer.h"
#include "session/sftp/SftpTransfers.h"
#include "session/term/TermModel.h"
#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

long selfPeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

long childrenPeakKiB() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_maxrss;
}

// 10,000 files of 200 to 4,000 bytes in 100 folders: random bytes, which
// nothing compresses, or lines of words, which compress as prose does.
void makeSmallFiles(const QString &top, int n, bool text) {
    static const char *const words[] = {"the",    "server", "restarted", "after",   "a",      "kernel",
                                        "update", "and",    "every",     "service", "came",   "back",
                                        "within", "ten",    "seconds",   "of",      "its",    "timer",
                                        "log",    "rotate", "disk",      "usage",   "network", "error"};
    QRandomGenerator g(text ? 7 : 5);
    for (int i = 0; i < n; ++i) {
        const QString dir = QDir(top).filePath(QString("d%1").arg(i / 100));
        QDir().mkpath(dir);
        QFile f(QDir(dir).filePath(QString("f%1.%2").arg(i).arg(text ? "txt" : "bin")));
        f.open(QIODevice::WriteOnly);
        const int size = static_cast<int>(200 + g.bounded(3800));
        QByteArray b;
        if (text) {
            while (b.size() < size) {
                b += words[g.bounded(static_cast<int>(std::size(words)))];
                b += g.bounded(12) == 0 ? '\n' : ' ';
            }
            b.truncate(size);
        } else {
            b.resize(size);
            for (char &c : b) {
                c = static_cast<char>(g.bounded(256));
            }
        }
        f.write(b);
    }
}

void makeBigFile(const QString &path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator g(9);
    g.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 done = 0; done < size; done += block.size()) {
        block[0] = static_cast<char>(done >> 20); // no two blocks alike
        f.write(block);
    }
}

// Every file's path under the folder, size and bytes, in path order: equal
// for two folders whose files are the same.
QByteArray treeDigest(const QString &top) {
    QStringList files;
    QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(top).relativeFilePath(it.next());
    }
    if (files.isEmpty()) {
        return {};
    }
    files.sort();
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &name : files) {
        QFile f(QDir(top).filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        // In blocks: the check must not be what fills this process's memory.
        h.addData(name.toUtf8());
        h.addData(QByteArray::number(f.size()));
        if (!h.addData(&f)) {
            return {};
        }
    }
    return h.result();
}

bool shell(const QString &line) {
    QProcess p;
    p.start("sh", {"-c", line});
    p.waitForFinished(-1);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(line), p.readAllStandardError().constData());
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it is taken, also into a file
    QString why;
    if (!SshdFixture::userReady(&why)) {
        std::fprintf(stderr, "needs the test user: %s\n", qPrintable(why));
        return 1;
    }
    SshdFixture sshd;
    auto pair = SshdFixture::makeKey("ed25519", "");
    QTemporaryDir keys;
    const QString key = keys.filePath("id");
    {
        QFile k(key);
        k.open(QIODevice::WriteOnly);
        k.write(pair->privateKey.toUtf8());
        k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    sshd.authorize(pair->publicKey);
    if (!sshd.start(&why)) {
        std::fprintf(stderr, "sshd: %s\n", qPrintable(why));
        return 1;
    }
    TempHome home;
    openSessionStores();
    TermEnvironment env;
    env.pauses = {0, 0, 0};
    env.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    auto host = std::make_shared<HostModel>();
    host->id = "bench";
    host->ipAddress = "127.0.0.1";
    host->port = sshd.port();
    host->username = SshdFixture::user();
    host->password = SshdFixture::password();
    host->encoding = "utf-8";
    DataWrittenController sink;
    auto m = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), host, "bench", nullptr, env);
    startDetached(m->reConnect(&sink));
    waitUntil([&] { return m->sftp != nullptr || m->connectionState() == TermModel::Disconnected; }, 60000);
    if (!m->sftp) {
        std::fprintf(stderr, "no SFTP session\n");
        return 1;
    }

    const qint64 bigSize = argc > 1 ? QByteArray(argv[1]).toLongLong() << 20 : 1024LL << 20;
    std::vector<const char *> cases{"random", "text"};
    if (bigSize > 0) {
        cases.push_back("big");
    }
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    std::map<std::string, std::vector<double>> speed; // per case: theirs' seconds / ours
    std::map<std::string, std::pair<double, double>> best; // per case: ours' and theirs' fastest seconds
    QTemporaryDir local(QDir::tempPath() + "/tolvex-bench-XXXXXX");
    QTemporaryDir remote(QDir::tempPath() + "/tolvex-bench-remote-XXXXXX");
    ::chmod(QFile::encodeName(remote.path()).constData(), 0777);
    makeSmallFiles(QDir(local.path()).filePath("random"), 10000, false);
    makeSmallFiles(QDir(local.path()).filePath("text"), 10000, true);
    if (bigSize > 0) {
        makeBigFile(QDir(local.path()).filePath("big/one.bin"), bigSize);
    }
    std::map<std::string, QByteArray> source;
    for (const char *name : cases) {
        source[name] = treeDigest(QDir(local.path()).filePath(name));
    }
    int wrong = 0;
    // A transfer counts only when what arrived is what was sent.
    const auto check = [&](const char *label, const char *name, const QString &arrived) {
        if (treeDigest(arrived) != source[name]) {
            std::printf("%s %s: %s differs from its source\n", label, name, qPrintable(arrived));
            ++wrong;
        }
    };
    const QString ssh = QString("ssh -q -F /dev/null -i %1 -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                                "-o BatchMode=yes -p %2 %3@127.0.0.1")
                            .arg(key)
                            .arg(sshd.port())
                            .arg(SshdFixture::user());

    std::printf("%-28s %10s %14s\n", "case", "seconds", "peak RSS MiB");
    for (int round = -1; round < rounds; ++round) {
        const char *warm = round < 0 ? " (warm-up)" : "";
        for (const char *name : cases) {
            const QString folder = QDir(local.path()).filePath(name);
            const QByteArray remoteDir = QFile::encodeName(remote.path());
            const QString down = QDir(local.path()).filePath(QString("down-%1").arg(name));
            QDir().mkpath(down);
            // Who goes first alternates: a warm cache or a busy moment favours neither side.
            double oursUp = 0, oursDown = 0, theirsUp = 0, theirsDown = 0, theirsPlainDown = 0;
            const auto runOurs = [&] {
                QElapsedTimer t;
                t.start();
                bool done = false;
                FolderTransfer::Outcome outcome{};
                auto up = [&]() -> QCoro::Task<> {
                    outcome = co_await FolderTransfer::upload(m, folder, remoteDir);
                    done = true;
                };
                startDetached(up());
                waitUntil([&] { return done; }, 3600000);
                oursUp = t.elapsed() / 1000.0;
                std::printf("%-28s %10.2f %14.1f%s\n", qPrintable(QString("ours up %1%2").arg(name, warm)), oursUp,
                            selfPeakKiB() / 1024.0, outcome == FolderTransfer::Outcome::Done ? "" : " FAILED");

                check("ours up", name, remote.filePath(name));
                t.restart();
                done = false;
                auto back = [&]() -> QCoro::Task<> {
                    outcome = co_await FolderTransfer::download(m, QFile::encodeName(remote.filePath(name)), down);
                    done = true;
                };
                startDetached(back());
                waitUntil([&] { return done; }, 3600000);
                oursDown = t.elapsed() / 1000.0;
                std::printf("%-28s %10.2f %14.1f%s\n", qPrintable(QString("ours down %1%2").arg(name, warm)), oursDown,
                            selfPeakKiB() / 1024.0, outcome == FolderTransfer::Outcome::Done ? "" : " FAILED");
                check("ours down", name, QDir(down).filePath(name));
                transferQueue().clear();
                shell(QString("rm -rf '%1/%2' '%3'").arg(remote.path(), name, down));
                QDir().mkpath(down);
            };
            // Up against plain tar (no compression anywhere); down against the
            // host packing with gzip as ours must, and plain for reference.
            const auto runTheirs = [&] {
                const auto one = [&](const char *label, const QString &line, const QString &arrived) {
                    QElapsedTimer t;
                    t.start();
                    const bool ok = shell(line);
                    const double s = t.elapsed() / 1000.0;
                    std::printf("%-28s %10.2f %14.1f%s\n", qPrintable(QString("%1 %2%3").arg(label, name, warm)), s,
                                childrenPeakKiB() / 1024.0, ok ? "" : " FAILED");
                    check(label, name, arrived);
                    shell(QString("rm -rf '%1/%2' '%3'").arg(remote.path(), name, down));
                    QDir().mkpath(down);
                    return s;
                };
                const QString there = remote.filePath(name), here = QDir(down).filePath(name);
                // The remote copy the downloads read.
                const QString upLine = QString("tar -cf - -C '%1' %2 | %3 \"tar -xf - -C '%4'\"")
                                           .arg(local.path(), name, ssh, remote.path());
                theirsUp = one("tar c | ssh tar x", upLine, there);
                shell(upLine);
                theirsDown = one("ssh tar cz | tar xz",
                                 QString("%1 \"tar -czf - -C '%2' %3\" | tar -xzf - -C '%4'")
                                     .arg(ssh, remote.path(), name, down),
                                 here);
                shell(upLine);
                theirsPlainDown = one("ssh tar c | tar x",
                                      QString("%1 \"tar -cf - -C '%2' %3\" | tar -xf - -C '%4'")
                                          .arg(ssh, remote.path(), name, down),
                                      here);
            };
            if (round % 2 == 0) {
                runOurs();
                runTheirs();
            } else {
                runTheirs();
                runOurs();
            }
            if (round < 0) {
                continue;
            }
            const auto keepBest = [&best](const std::string &c, double ours, double theirs) {
                auto [it, fresh] = best.try_emplace(c, ours, theirs);
                if (!fresh) {
                    it->second = {std::min(it->second.first, ours), std::min(it->second.second, theirs)};
                }
            };
            keepBest(std::string("up ") + name, oursUp, theirsUp);
            keepBest(std::string("down ") + name, oursDown, theirsDown);
            speed[std::string("up ") + name].push_back(theirsUp / oursUp);
            speed[std::string("down ") + name].push_back(theirsDown / oursDown);
            keepBest(std::string("down (plain peer) ") + name, oursDown, theirsPlainDown);
            speed[std::string("down (plain peer) ") + name].push_back(theirsPlainDown / oursDown);
        }
    }
    // The median of the rounds' ratios, and the ratio of each side's fastest
    // run: a busy moment slows one run, never speeds one up.
    std::printf("\n%-28s %10s %12s %8s   %s\n", "ours / theirs (speed)", "median", "range", "best", "rounds");
    for (auto &[name, v] : speed) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        QString each;
        for (double x : v) {
            each += QString::number(x, 'f', 2) + ' ';
        }
        std::printf("%-28s %10.2f %5.2f-%-6.2f %8.2f   %s\n", name.c_str(), sorted[sorted.size() / 2], sorted.front(),
                    sorted.back(), best[name].second / best[name].first, qPrintable(each));
    }
    m->release();
    closeSessionStores();
    if (wrong > 0) {
        std::fprintf(stderr, "%d transfers did not bring their folder whole\n", wrong);
        return 1;
    }
    return 0;
}
