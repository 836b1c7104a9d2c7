// SFTP figures of our client against OpenSSH's `sftp -R 64` on one 1 GiB
// file and one sshd, interleaved round by round so that both see the same
// machine: download and upload over loopback and through a delay relay,
// three uploads in a row (each against OpenSSH's same-numbered one), echo
// time of keystrokes in the session's shell while a download or an upload
// runs, and the growth of our resident size during each transfer. The exec
// channel's stream (`cat` of the file) is measured the same way against
// `ssh host cat`. Ratios are taken pair by pair; the median is reported.
//
//   sftp_figures_bench [rounds=3] [size MiB=1024] [one-way delay ms=5]
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/DelayProxy.h"
#include "session/KeyedSshd.h"
#include "session/RandomFile.h"
#include "session/SessionStores.h"
#include "session/sftp/FileManager.h"
#include "session/sftp/SftpTransfers.h"
#include "session/ssh/SshClient.h"
#include "session/term/DataWrittenController.h"
#include "session/term/TermModel.h"
#include "support/RunTask.h"
#include "support/SshdFixture.h"
#include "session/BenchLoop.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tolvex;
using namespace tolvex::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kForever = 3600 * 1000;

qint64 residentBytes() {
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<qint64>(resident) * ::sysconf(_SC_PAGESIZE);
}

// The fixture every case shares: the server, a key for OpenSSH's clients,
// the file, a folder the test user uploads into and one for downloads.
struct Bench : bench::KeyedSshd {
    QTemporaryDir remote, local;
    QString file;
    qint64 size = 0;
    std::unique_ptr<bench::DelayProxy> proxy;
    bool ready = false;

    Bench(qint64 bytes, std::chrono::microseconds oneWay) : size(bytes) {
        file = QStringLiteral("/tmp/tolvex-sftp-bench-%1m.bin").arg(bytes / MiB);
        if (!start()) {
            return;
        }
        QFile f(file);
        if (f.size() != size && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            bench::writeRandom(f, size, 7);
            f.close();
        }
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                         QFileDevice::ReadGroup);
        ::chmod(QFile::encodeName(remote.path()).constData(), 0777);
        proxy = std::make_unique<bench::DelayProxy>(sshd.port(), oneWay);
        ready = QFile(file).size() == size && proxy->port() > 0;
        if (!ready) {
            error = "cannot make the file or the relay";
        }
    }

    // Seconds from the marker the process writes on stderr just before its
    // transfer to its exit, so that its connection set-up is left out as
    // ours is; -1 when it failed.
    static double fromMarker(QProcess &p) {
        p.setReadChannel(QProcess::StandardError);
        QByteArray err;
        QElapsedTimer t;
        while (!err.contains("TRANSFER-STARTS") && p.waitForReadyRead(kForever)) {
            err += p.readAll();
        }
        t.start();
        p.waitForFinished(kForever);
        const double s = t.nsecsElapsed() / 1e9;
        const bool ok = err.contains("TRANSFER-STARTS") && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok) {
            std::fprintf(stderr, "OpenSSH failed: %s\n", (err + p.readAll()).constData());
        }
        return ok ? s : -1;
    }

    // OpenSSH's sftp running one batch line.
    double openSshSftp(int port, const QString &line) const {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("sftp",
                openSshOptions("-P", port) + QStringList{"-R", "64", "-b", "-", SshdFixture::user() + "@127.0.0.1"});
        p.write(("!echo TRANSFER-STARTS 1>&2\n" + line + "\n").toUtf8());
        p.closeWriteChannel();
        return fromMarker(p);
    }

    double openSshCat(int port) const {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start("ssh", openSshOptions("-p", port) +
                           QStringList{SshdFixture::user() + "@127.0.0.1", "echo TRANSFER-STARTS >&2; cat " + file});
        return fromMarker(p);
    }

    QString downloaded() const { return QDir(local.path()).filePath(QFileInfo(file).fileName()); }
    QString uploaded() const { return QDir(remote.path()).filePath(QFileInfo(file).fileName()); }
};

// A logged-in session of our own (shell and SFTP) through `port`.
std::unique_ptr<TermModel> openSession(int port, DataWrittenController &sink, const TermEnvironment &env) {
    auto h = std::make_shared<HostModel>();
    h->id = QStringLiteral("bench-%1").arg(port);
    h->name = h->id;
    h->ipAddress = "127.0.0.1";
    h->port = port;
    h->username = SshdFixture::user();
    h->password = SshdFixture::password();
    h->encoding = "utf-8";
    auto m = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, h->id, nullptr, env);
    startDetached(m->reConnect(&sink));
    bench::loopUntil([&] { return m->connectionState() == TermModel::Disconnected || (m->session && m->sftp); }, 60000);
    return m->sftp ? std::move(m) : nullptr;
}

// Keystrokes typed into the shell at a steady pace while something runs;
// each one's time from the write to the echo arriving on the UI thread.
class EchoProbe {
public:
    explicit EchoProbe(SshChannel &shell, std::chrono::milliseconds pace) : _shell(shell) {
        QObject::connect(&shell, &SshChannel::data, &_ctx, [this](const QByteArray &b) {
            if (_waiting && b.contains(_key)) {
                _waiting = false;
                samples.push_back(_sent.nsecsElapsed() / 1e6);
            }
        });
        _timer.setInterval(pace);
        QObject::connect(&_timer, &QTimer::timeout, &_ctx, [this] { type(); });
    }
    void start() { _timer.start(); }
    void stop() {
        _timer.stop();
        _shell.write(QByteArray(1, '\x15')); // clears the typed line
    }
    std::vector<double> samples; // ms

private:
    void type() {
        if (_waiting) {
            return; // one keystroke at a time: its echo decides the next
        }
        if (++_typed % 40 == 0) {
            _shell.write(QByteArray(1, '\x15'));
            return;
        }
        _key = static_cast<char>('a' + _typed % 26);
        _waiting = true;
        _sent.start();
        _shell.write(QByteArray(1, _key));
    }

    SshChannel &_shell;
    QObject _ctx;
    QTimer _timer;
    QElapsedTimer _sent;
    char _key = 'a';
    bool _waiting = false;
    int _typed = 0;
};

struct Ours {
    double seconds = -1;
    qint64 rssGrowth = 0;
};

// Runs one transfer task of ours to its end, sampling the resident size.
Ours runTransfer(const std::function<std::shared_ptr<FileManager>()> &queue) {
    const qint64 before = residentBytes();
    qint64 peak = before;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
    sampler.start();
    QElapsedTimer t;
    t.start();
    auto task = queue();
    if (!task) {
        return {};
    }
    bench::loopUntil([&] { return !task->running() && task->status() != FileManager::New; }, kForever);
    Ours r;
    r.seconds = task->status() == FileManager::Done ? t.nsecsElapsed() / 1e9 : -1;
    if (r.seconds < 0) {
        std::fprintf(stderr, "transfer failed: %s\n", qPrintable(task->error()));
    }
    r.rssGrowth = std::max(peak, residentBytes()) - before;
    transferQueue().clear();
    return r;
}

// Our exec channel streaming `cat` of the file; seconds.
double oursCat(const Bench &b, int port) {
    SshClient c;
    SshConnectOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    o.username = SshdFixture::user();
    o.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> { co_return HostKeyDecision::AcceptOnce; };
    tolvex::test::runTask(c.connect(o));
    SshCredentials cr;
    cr.username = SshdFixture::user();
    cr.password = SshdFixture::password();
    tolvex::test::runTask(c.authenticate(cr));
    auto ch = tolvex::test::runTask(c.openExec("cat " + b.file));
    qint64 bytes = 0;
    bool closed = false;
    QObject::connect(ch.get(), &SshChannel::data, [&](const QByteArray &d) { bytes += d.size(); });
    QObject::connect(ch.get(), &SshChannel::closed, [&] { closed = true; });
    QElapsedTimer t;
    t.start();
    ch->start();
    bench::loopUntil([&] { return closed; }, kForever);
    const double s = t.nsecsElapsed() / 1e9;
    return bytes == b.size ? s : -1;
}

// CPU seconds (user + system) of this process, or of its reaped children.
double cpuSeconds(int who) {
    rusage u{};
    ::getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a call spends, ours (this process) or OpenSSH's (the children it reaps).
template <class F>
double cpuOf(int who, double *spent, F fn) {
    const double before = cpuSeconds(who);
    const double r = fn();
    *spent = cpuSeconds(who) - before;
    return r;
}

struct Series {
    std::vector<double> ours, theirs, ratio; // seconds, seconds, ours' speed / theirs
    std::vector<double> oursCpu, theirsCpu;  // CPU seconds of the client
    void add(double o, double t, double oCpu, double tCpu) {
        if (o <= 0 || t <= 0) {
            return;
        }
        ours.push_back(o);
        theirs.push_back(t);
        ratio.push_back(t / o);
        oursCpu.push_back(oCpu);
        theirsCpu.push_back(tCpu);
    }
};

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const qint64 size = (argc > 2 ? std::max(1, std::atoi(argv[2])) : 1024) * MiB;
    const auto oneWay = std::chrono::microseconds(static_cast<long>((argc > 3 ? std::atof(argv[3]) : 5.0) * 1000));
    const char *only = std::getenv("SFTP_FIGURES_ONLY"); // e.g. "cat" or "down,up"
    auto wanted = [&](const char *name) { return !only || QString::fromLatin1(only).split(',').contains(name); };

    Bench b(size, oneWay);
    if (!b.ready) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(b.error));
        return 2;
    }
    TempHome home;
    openSessionStores();
    TermEnvironment env;
    env.pauses = {0, 0, 0};
    // The monitor's probes are the session's load on the server, not the
    // transfer's: one tick an hour, so both clients meet the same server.
    env.pauses.tickMs = 3600 * 1000;
    env.knownHostsPath = QDir(home.path()).filePath("known_hosts");
    env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    DataWrittenController sink;
    auto direct = openSession(b.sshd.port(), sink, env);
    auto delayed = openSession(b.proxy->port(), sink, env);
    if (!direct || !delayed) {
        std::fprintf(stderr, "cannot open our sessions\n");
        return 2;
    }
    // The shell's prompt first: keystrokes before it would be echoed late by design.
    for (TermModel *m : {direct.get(), delayed.get()}) {
        bench::loopUntil([&] { return m->terminal->buffer().getTextUtf8().find('$') != std::string::npos; }, 60000);
    }

    std::vector<double> idleEcho;
    {
        EchoProbe probe(*direct->session, std::chrono::milliseconds(20));
        probe.start();
        bench::loopUntil([&] { return probe.samples.size() >= 20; }, 60000);
        probe.stop();
        idleEcho = probe.samples;
    }

    std::map<std::string, Series> series;
    std::vector<double> busyEcho, upEcho;
    qint64 rssGrowth = 0;
    const QByteArray remoteDir = QFile::encodeName(b.remote.path());
    const QString localDir = b.local.path();
    for (int r = 0; r < rounds; ++r) {
        if (wanted("cat")) {
            double oc = 0, tc = 0;
            const double o = cpuOf(RUSAGE_SELF, &oc, [&] { return oursCat(b, b.sshd.port()); });
            const double t = cpuOf(RUSAGE_CHILDREN, &tc, [&] { return b.openSshCat(b.sshd.port()); });
            series["exec cat"].add(o, t, oc, tc);
        }
        if (wanted("down")) {
            EchoProbe probe(*direct->session, std::chrono::milliseconds(5));
            probe.start();
            double oc = 0, tc = 0;
            Ours o;
            cpuOf(RUSAGE_SELF, &oc, [&] {
                o = runTransfer([&] { return queueDownload(*direct, QFile::encodeName(b.file), localDir); });
                return 0.0;
            });
            probe.stop();
            busyEcho.insert(busyEcho.end(), probe.samples.begin(), probe.samples.end());
            rssGrowth = std::max(rssGrowth, o.rssGrowth);
            QFile::remove(b.downloaded());
            const double t = cpuOf(RUSAGE_CHILDREN, &tc, [&] {
                return b.openSshSftp(b.sshd.port(), "get " + b.file + " " + b.downloaded());
            });
            QFile::remove(b.downloaded());
            series["download"].add(o.seconds, t, oc, tc);
        }
        if (wanted("up")) {
            EchoProbe probe(*direct->session, std::chrono::milliseconds(5));
            probe.start();
            double oc = 0, tc = 0;
            Ours o;
            cpuOf(RUSAGE_SELF, &oc, [&] {
                o = runTransfer([&] { return queueUpload(*direct, b.file, remoteDir); });
                return 0.0;
            });
            probe.stop();
            upEcho.insert(upEcho.end(), probe.samples.begin(), probe.samples.end());
            rssGrowth = std::max(rssGrowth, o.rssGrowth);
            QFile::remove(b.uploaded());
            const double t = cpuOf(RUSAGE_CHILDREN, &tc,
                                   [&] { return b.openSshSftp(b.sshd.port(), "put " + b.file + " " + b.uploaded()); });
            QFile::remove(b.uploaded());
            series["upload"].add(o.seconds, t, oc, tc);
        }
        if (wanted("up-delayed")) {
            double oc = 0, tc = 0;
            Ours o;
            cpuOf(RUSAGE_SELF, &oc, [&] {
                o = runTransfer([&] { return queueUpload(*delayed, b.file, remoteDir); });
                return 0.0;
            });
            QFile::remove(b.uploaded());
            const double t = cpuOf(RUSAGE_CHILDREN, &tc, [&] {
                return b.openSshSftp(b.proxy->port(), "put " + b.file + " " + b.uploaded());
            });
            QFile::remove(b.uploaded());
            series["upload, delayed"].add(o.seconds, t, oc, tc);
        }
        if (wanted("up3")) {
            // Each client three times in a row over the same name, as a user
            // sending one build after another; the n-th of ours pairs with
            // OpenSSH's n-th.
            std::vector<double> oursRow, theirsRow, oursCpu, theirsCpu;
            for (int k = 0; k < 3; ++k) {
                double oc = 0;
                Ours o;
                cpuOf(RUSAGE_SELF, &oc, [&] {
                    o = runTransfer([&] { return queueUpload(*direct, b.file, remoteDir); });
                    return 0.0;
                });
                oursRow.push_back(o.seconds);
                oursCpu.push_back(oc);
            }
            QFile::remove(b.uploaded());
            for (int k = 0; k < 3; ++k) {
                double tc = 0;
                theirsRow.push_back(cpuOf(RUSAGE_CHILDREN, &tc, [&] {
                    return b.openSshSftp(b.sshd.port(), "put " + b.file + " " + b.uploaded());
                }));
                theirsCpu.push_back(tc);
            }
            QFile::remove(b.uploaded());
            for (int k = 0; k < 3; ++k) {
                series["upload in a row #" + std::to_string(k + 1)].add(oursRow[k], theirsRow[k], oursCpu[k],
                                                                        theirsCpu[k]);
            }
        }
        if (wanted("delayed")) {
            double oc = 0, tc = 0;
            Ours o;
            cpuOf(RUSAGE_SELF, &oc, [&] {
                o = runTransfer([&] { return queueDownload(*delayed, QFile::encodeName(b.file), localDir); });
                return 0.0;
            });
            rssGrowth = std::max(rssGrowth, o.rssGrowth);
            QFile::remove(b.downloaded());
            const double t = cpuOf(RUSAGE_CHILDREN, &tc, [&] {
                return b.openSshSftp(b.proxy->port(), "get " + b.file + " " + b.downloaded());
            });
            QFile::remove(b.downloaded());
            series["download, delayed"].add(o.seconds, t, oc, tc);
        }
    }

    const double mb = static_cast<double>(size) / 1e6;
    std::printf("%d rounds, %lld MiB, relay round trip %.1f ms; OpenSSH timed from its transfer's start\n", rounds,
                static_cast<long long>(size / MiB), 2 * oneWay.count() / 1000.0);
    for (const auto &[name, s] : series) {
        if (s.ratio.empty()) {
            std::printf("%-22s no complete pair\n", name.c_str());
            continue;
        }
        std::printf("%-22s ours %7.1f MB/s  OpenSSH %7.1f MB/s  ratio median %5.1f %% (min %5.1f, max %5.1f)"
                    "  client CPU s/GB ours %.2f OpenSSH %.2f\n",
                    name.c_str(), mb / bench::median(s.ours), mb / bench::median(s.theirs),
                    100 * bench::median(s.ratio), 100 * *std::min_element(s.ratio.begin(), s.ratio.end()),
                    100 * *std::max_element(s.ratio.begin(), s.ratio.end()), bench::median(s.oursCpu) / (mb / 1000),
                    bench::median(s.theirsCpu) / (mb / 1000));
    }
    auto worst = [](const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    std::printf("echo idle:          median %6.2f ms  worst %6.2f ms  (%zu keys)\n", bench::median(idleEcho),
                worst(idleEcho), idleEcho.size());
    const auto echoLine = [&](const char *what, const std::vector<double> &v) {
        std::printf("echo during %s: median %6.2f ms  p95 %6.2f ms  worst %6.2f ms  (%zu keys)\n", what,
                    bench::median(v), bench::quantile(v, 0.95), worst(v), v.size());
    };
    if (wanted("down")) {
        echoLine("download", busyEcho);
    }
    if (wanted("up")) {
        echoLine("upload", upEcho);
    }
    std::printf("resident growth during a transfer: %.1f MiB at most\n", static_cast<double>(rssGrowth) / MiB);
    direct.reset();
    delayed.reset();
    closeSessionStores();
    return 0;
}
