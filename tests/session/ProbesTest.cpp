// The remote probes: their scripts run here with bash on fake /proc and /sys
// trees (the same files the session sends), the rules the session applies to
// their reports, and the whole chain against the loopback sshd, where the
// remote machine is this one and its reports can be compared with it.
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/common/registry/Registry.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/SshTestSupport.h"
#include "session/probes/ProbeReports.h"
#include "session/probes/ProbeSchedule.h"
#include "session/probes/ProbeScripts.h"
#include "session/probes/ProbeShell.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"
#include "support/ConsoleCapture.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

using namespace tolvex;
using namespace tolvex::test;
using Script = ProbeScripts::Script;

namespace probes_test {

void putFile(const QString &path, const QByteArray &bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    f.close();
    if (executable) {
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
}

// A fake tree's environment: `root` becomes TOLVEX_PROBE_ROOT, `bin` goes
// first on PATH (fake tools).
QProcessEnvironment treeEnvironment(const QString &root, const QString &bin) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!root.isEmpty()) {
        env.insert("TOLVEX_PROBE_ROOT", root);
    }
    if (!bin.isEmpty()) {
        env.insert("PATH", bin + ":" + env.value("PATH"));
    }
    return env;
}

// Runs `program` with `args` over a fake tree. The input is closed at once, so
// the earlier scripts wait between readings with `sleep`, which a fake can
// stand in for.
QByteArray runWith(const QString &program, const QStringList &args, const QString &root, const QString &bin) {
    QProcess p;
    p.setProcessEnvironment(treeEnvironment(root, bin));
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(60000));
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return p.readAllStandardOutput();
}

// The probe shell's link to a bash here, started the way a login shell
// starts it (sh -c with the command line), over a fake tree.
class ProcessLink : public ProbeLink {
public:
    ProcessLink(const QString &root, const QString &bin) {
        _p.setProcessEnvironment(treeEnvironment(root, bin));
        QObject::connect(&_p, &QProcess::readyReadStandardOutput, this,
                         [this] { emit data(_p.readAllStandardOutput()); });
        QObject::connect(&_p, &QProcess::finished, this, [this] {
            emit data(_p.readAllStandardOutput());
            emit closed();
        });
        _p.start("sh", {"-c", ProbeScripts::shellCommand()});
        EXPECT_TRUE(_p.waitForStarted(60000));
    }
    ~ProcessLink() override { close(); }
    void write(const QByteArray &bytes) override { _p.write(bytes); }
    void close() override {
        QObject::disconnect(&_p, nullptr, this, nullptr);
        _p.closeWriteChannel();
        if (!_p.waitForFinished(60000)) {
            _p.kill();
            _p.waitForFinished(60000);
        }
    }
    qint64 pid() const { return _p.processId(); }

private:
    QProcess _p;
};

QCoro::Task<std::unique_ptr<ProbeLink>> openLocal(QString root, QString bin) {
    co_return std::make_unique<ProcessLink>(root, bin);
}

ProbeShell::Opener localShell(const QString &root = {}, const QString &bin = {}) {
    return [root, bin]() { return openLocal(root, bin); };
}

QCoro::Task<QByteArray> answerOf(OneShot<QByteArray> answer) {
    QByteArray out = co_await answer;
    co_return out;
}

QByteArray ask(ProbeShell &shell, ProbeScripts::Step step) {
    OneShot<QByteArray> answer;
    shell.send(step, answer);
    return runTask(answerOf(answer));
}

// Runs a periodic probe as the session runs it, in a probe shell (given to sh
// as a login shell would get it). Between the two requests of a windowed
// probe the tree's `sleep`, when it has one, puts the second reading in
// place, as the tick between them would.
QByteArray runLocally(Script script, const QString &root = {}, const QString &bin = {}) {
    using Step = ProbeScripts::Step;
    ProbeShell shell(localShell(root, bin));
    auto windowed = [&](Step begin, Step end) {
        EXPECT_EQ(ask(shell, begin), "");
        if (!bin.isEmpty() && QFileInfo(bin + "/sleep").isExecutable()) {
            QProcess sleep;
            sleep.setProcessEnvironment(treeEnvironment(root, {}));
            sleep.start(bin + "/sleep", {"1"});
            EXPECT_TRUE(sleep.waitForFinished(60000));
        }
        return ask(shell, end);
    };
    switch (script) {
    case Script::Network: return ask(shell, Step::Network);
    case Script::Cpu: return windowed(Step::CpuBegin, Step::Cpu);
    case Script::Memory: return ask(shell, Step::Memory);
    case Script::Disk: return ask(shell, Step::Disk);
    case Script::TopProcesses: return windowed(Step::TopBegin, Step::TopProcesses);
    case Script::History: return runWith("sh", {"-c", ProbeScripts::historyCommand()}, root, bin);
    case Script::Shell: break;
    }
    ADD_FAILURE() << "not a probe";
    return {};
}

std::vector<std::string> keysOf(const Json &j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

QString readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace probes_test

using namespace probes_test;

TEST(ProbeScriptsLocal, EveryScriptIsCompiledIn) {
    for (Script s :
         {Script::Network, Script::Cpu, Script::Memory, Script::Disk, Script::TopProcesses, Script::History,
          Script::Shell}) {
        EXPECT_FALSE(ProbeScripts::text(s).isEmpty()) << ProbeScripts::resourcePath(s).toStdString();
    }
}

// Two readings of a fake /proc/stat: the fake `sleep` between them puts the
// second one in place, so the window is exact and needs no waiting.
TEST(ProbeScriptsLocal, CpuPercentagesPerCoreAndTheAverage) {
    struct Case {
        const char *name;
        const char *first;
        const char *second;
        std::vector<std::string> keys; // after "timestamp"
        CpuCore avg;
        std::vector<CpuCore> cores;
    };
    const Case cases[] = {
        {"summary line given",
         "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 100 0 100 800 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0\nintr 5\n",
         "cpu  200 0 200 1600 0 0 0 0 0 0\ncpu0 150 0 125 825 0 0 0 0\ncpu1 10 0 10 80 0 0 0 0\nintr 9\n",
         {"avg", "cpu0", "cpu1"},
         {"avg", 10.0, 10.0, 80.0, 20.0},
         {{"cpu0", 50.0, 25.0, 25.0, 75.0}, {"cpu1", 10.0, 10.0, 80.0, 20.0}}},
        {"no summary line: the cores' mean, put first",
         "cpu0 100 0 100 800 0 0 0 0\ncpu1 0 0 0 0 0 0 0 0\n",
         "cpu0 150 0 125 825 0 0 0 0\ncpu1 10 0 10 80 0 0 0 0\n",
         {"avg", "cpu0", "cpu1"},
         {"avg", 30.0, 17.5, 52.5, 47.5},
         {{"cpu0", 50.0, 25.0, 25.0, 75.0}, {"cpu1", 10.0, 10.0, 80.0, 20.0}}},
        {"nice counts as user, irq softirq steal as busy, iowait not",
         "cpu0 0 0 0 0 0 0 0 0\n",
         "cpu0 10 10 10 10 20 10 10 20\n",
         {"avg", "cpu0"},
         {"avg", 20.0, 10.0, 10.0, 70.0},
         {{"cpu0", 20.0, 10.0, 10.0, 70.0}}},
        {"an idle window is all zeros",
         "cpu  5 5 5 5 5 5 5 5\n",
         "cpu  5 5 5 5 5 5 5 5\n",
         {"avg"},
         {"avg", 0, 0, 0, 0},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        putFile(root.filePath("proc/stat"), c.first);
        putFile(root.filePath("proc/stat.next"), c.second);
        putFile(root.filePath("bin/sleep"),
                "#!/bin/sh\nmv \"$TOLVEX_PROBE_ROOT/proc/stat.next\" \"$TOLVEX_PROBE_ROOT/proc/stat\"\n", true);
        const Json doc = ProbeReports::document(runLocally(Script::Cpu, root.path(), root.filePath("bin")));
        std::vector<std::string> keys = c.keys;
        keys.insert(keys.begin(), "timestamp");
        EXPECT_EQ(keysOf(doc), keys) << doc.dump();
        const CpuGroup g = CpuGroup::fromJson(doc);
        auto same = [](const CpuCore &a, const CpuCore &b) {
            return a.key == b.key && a.user == b.user && a.system == b.system && a.idle == b.idle && a.usage == b.usage;
        };
        EXPECT_TRUE(same(g.avg, c.avg)) << doc.dump();
        ASSERT_EQ(g.cores.size(), c.cores.size());
        for (std::size_t i = 0; i < c.cores.size(); ++i) {
            EXPECT_TRUE(same(g.cores[i], c.cores[i])) << doc.dump();
        }
    }
}

TEST(ProbeScriptsLocal, TwelveCoresGiveTheHistoryKeysInTextOrder) {
    QTemporaryDir root;
    QByteArray stat = "cpu  0 0 0 0 0 0 0 0\n";
    for (int i = 0; i < 12; ++i) {
        stat += "cpu" + QByteArray::number(i) + " 1 0 1 8 0 0 0 0\n";
    }
    putFile(root.filePath("proc/stat"), stat);
    const CpuGroup g = CpuGroup::fromJson(ProbeReports::document(runLocally(Script::Cpu, root.path())));
    ASSERT_EQ(g.cores.size(), 12u);
    EXPECT_EQ(g.cores[10].key, "cpu10"); // the report itself keeps /proc/stat order

    CpuHistory h;
    for (qint64 t = 0; t < 62; ++t) {
        h = ProbeReports::cpuHistoryWith(h, g, 1000 + t);
    }
    QStringList keys;
    for (const auto &[k, points] : h) {
        keys << k;
        ASSERT_EQ(points.size(), 60u) << k.toStdString();
        EXPECT_EQ(points.front().time, 1002); // the oldest two dropped
        EXPECT_EQ(points.back().time, 1061);
    }
    EXPECT_EQ(keys, QStringList({"avg", "cpu0", "cpu1", "cpu10", "cpu11", "cpu2", "cpu3", "cpu4", "cpu5", "cpu6",
                                 "cpu7", "cpu8", "cpu9"}));

    // A key the next sample lacks keeps its points.
    CpuGroup fewer = g;
    fewer.cores.resize(1);
    const CpuHistory after = ProbeReports::cpuHistoryWith(h, fewer, 2000);
    EXPECT_EQ(after.at("cpu9").size(), 60u);
    EXPECT_EQ(after.at("cpu0").back().time, 2000);
    EXPECT_EQ(after.at("cpu9").back().time, 1061);
}

// Reports far past 8 KiB (some awks cut sprintf there): a machine of 256
// cores, and a mount point of 3000 control characters, six bytes each escaped.
TEST(ProbeScriptsLocal, ReportsPastEightKilobytesComeWhole) {
    QTemporaryDir root;
    QByteArray first = "cpu  0 0 0 0 0 0 0 0\n";
    QByteArray second = "cpu  2560 0 0 23040 0 0 0 0\n";
    for (int i = 0; i < 256; ++i) {
        first += "cpu" + QByteArray::number(i) + " 0 0 0 0 0 0 0 0\n";
        second += "cpu" + QByteArray::number(i) + " 10 0 0 90 0 0 0 0\n";
    }
    putFile(root.filePath("proc/stat"), first);
    putFile(root.filePath("proc/stat.next"), second);
    putFile(root.filePath("bin/sleep"),
            "#!/bin/sh\nmv \"$TOLVEX_PROBE_ROOT/proc/stat.next\" \"$TOLVEX_PROBE_ROOT/proc/stat\"\n", true);
    const QByteArray cpu = runLocally(Script::Cpu, root.path(), root.filePath("bin"));
    EXPECT_GT(cpu.size(), 8192);
    const CpuGroup g = CpuGroup::fromJson(ProbeReports::document(cpu));
    ASSERT_EQ(g.cores.size(), 256u) << cpu.left(300).toStdString();
    EXPECT_EQ(g.cores[255].key, "cpu255");
    EXPECT_DOUBLE_EQ(g.cores[255].usage, 10.0);
    EXPECT_DOUBLE_EQ(g.avg.usage, 10.0);

    const QByteArray mount = "/m/" + QByteArray(3000, '\x01');
    putFile(root.filePath("bin/df"),
            "#!/bin/sh\nprintf 'Filesystem Type 1K-blocks Avail Use%% Mounted on\\n/dev/x ext4 10 5 50%% " + mount +
                "\\n/dev/y xfs 20 10 50%% /y\\n'\n",
            true);
    const QByteArray disk = runLocally(Script::Disk, {}, root.filePath("bin"));
    EXPECT_GT(disk.size(), 18000);
    const FileSystemData d = FileSystemData::fromJson(ProbeReports::document(disk));
    ASSERT_EQ(d.fsSize.size(), 2u) << disk.left(300).toStdString();
    EXPECT_EQ(d.fsSize[0].mount, QString::fromLatin1(mount));
    EXPECT_EQ(d.fsSize[1].mount, "/y");
}

TEST(ProbeScriptsLocal, NetworkLeavesOutExactlyTheExcludedNamesAndEscapesTheRest) {
    QTemporaryDir root;
    const QByteArray names[] = {"lo", "docker0", "veth", "veth1a2b", "docker1", "we\"ird\\x", "tab\there"};
    qint64 n = 0;
    for (const QByteArray &name : names) {
        const QString dir = root.filePath("sys/class/net/" + QString::fromUtf8(name) + "/statistics");
        putFile(dir + "/rx_bytes", QByteArray::number(++n * 1000) + "\n");
        putFile(dir + "/tx_bytes", QByteArray::number(n) + "\n");
    }
    putFile(root.filePath("proc/uptime"), "4321.07 100.00\n");
    const QByteArray out = runLocally(Script::Network, root.path());
    const NetworkStatModel m = NetworkStatModel::fromJson(ProbeReports::document(out));
    std::map<QString, std::pair<qint64, qint64>> seen;
    for (const NetworkStat &s : m.networkStat) {
        seen[s.interface.value_or("?")] = {s.rxBytes.value_or(-1), s.txBytes.value_or(-1)};
    }
    const std::map<QString, std::pair<qint64, qint64>> expected = {
        {"veth1a2b", {4000, 4}}, {"docker1", {5000, 5}}, {"we\"ird\\x", {6000, 6}}, {"tab\there", {7000, 7}}};
    EXPECT_EQ(seen, expected) << out.toStdString();
    ASSERT_TRUE(m.uptime);
    EXPECT_DOUBLE_EQ(*m.uptime, 4321.07);
}

TEST(ProbeScriptsLocal, MemoryInKilobytesBeyondThirtyTwoBits) {
    struct Case {
        QByteArray meminfo;
        MemoryModel expected;
    };
    const Case cases[] = {
        {"MemTotal:  8000 kB\nMemFree:  1000 kB\nMemAvailable: 5000 kB\nBuffers:  500 kB\nCached:  1500 kB\n"
         "SwapCached: 7 kB\nSwapTotal: 4000 kB\nSwapFree: 3000 kB\n",
         {8000, 1000, 5000, 2000, 4000, 1000, 3000}},
        // 8 TiB: past what some awks print with %d.
        {"MemTotal: 8589934592 kB\nMemFree: 4294967296 kB\nBuffers: 0 kB\nCached: 1 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n",
         {8589934592, 4294967296, 4294967295, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        QTemporaryDir root;
        putFile(root.filePath("proc/meminfo"), c.meminfo);
        const QByteArray out = runLocally(Script::Memory, root.path());
        const MemoryModel m = MemoryModel::fromJson(ProbeReports::document(out));
        EXPECT_EQ(m.toString(), c.expected.toString()) << out.toStdString();
    }
}

// A fake df prints what a real one prints for awkward mounts: blanks, quotes
// and backslashes in the mount point and a quote in the source.
TEST(ProbeScriptsLocal, DiskEntriesWithHostileMountPointsStayWholeAndValid) {
    QTemporaryDir root;
    putFile(root.filePath("bin/df"),
            "#!/bin/sh\n"
            "printf 'Filesystem     Type 1K-blocks  Avail Use%% Mounted on\\n'\n"
            "printf '/dev/vda       ext4 1000 400 60%% /\\n'\n"
            "printf '/dev/sdb1  xfs  2048  1024  50%%  /mnt/my \"disk\\\\ two\\n'\n"
            "printf 'host:/x\"y     nfs4 10 9 10%% /srv/a  b\\n'\n",
            true);
    const QByteArray out = runLocally(Script::Disk, {}, root.filePath("bin"));
    const FileSystemData d = FileSystemData::fromJson(ProbeReports::document(out));
    ASSERT_EQ(d.fsSize.size(), 3u) << out.toStdString();
    EXPECT_EQ(d.fsSize[0].mount, "/");
    EXPECT_EQ(d.fsSize[0].percent, "60%");
    EXPECT_EQ(d.fsSize[1].mount, "/mnt/my \"disk\\ two");
    EXPECT_EQ(d.fsSize[1].type, "xfs");
    EXPECT_EQ(d.fsSize[1].size, 2048);
    EXPECT_EQ(d.fsSize[1].available, 1024);
    EXPECT_EQ(d.fsSize[2].fs, "host:/x\"y");
    EXPECT_EQ(d.fsSize[2].mount, "/srv/a  b");
}

namespace probes_test {

template <std::size_t N>
QByteArray bytes(const char (&text)[N]) {
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

// ps shows what cannot be printed as "?".
QByteArray masked(QByteArray name) {
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) {
            c = '?';
        }
    }
    return name;
}

// One process of a fake /proc tree: what its folder holds, and its CPU ticks
// at the first and the second reading (a core gives 100 ticks in the window).
struct FakeProcess {
    qint64 pid;
    QByteArray comm;
    qint64 ticks0 = 0;
    qint64 ticks1 = 0;
    qint64 ppid = 1;
    QByteArray cmdline;     // as the kernel keeps it, NUL after each argument
    QByteArray exe;         // the link's target; empty: no link
    qint64 rssPages = 250;  // -1: no statm
    int threads = 1;
    int fds = 3;
    qint64 uid = -1;        // -1: this user
    bool io = true;
    bool status = true;     // false: gone before its details are read
    bool first = true;      // there at the first reading
    bool second = true;     // still there at the second
};

QByteArray statLine(const FakeProcess &p, qint64 ticks) {
    return QByteArray::number(p.pid) + " (" + p.comm + ") S " + QByteArray::number(p.ppid) +
           " 1 1 0 -1 4194304 10 0 0 0 " + QByteArray::number(ticks) + " 0 0 0 20 0 " +
           QByteArray::number(p.threads) + " 0 12345 20000 " + QByteArray::number(std::max<qint64>(p.rssPages, 0)) +
           " 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 1 0 0 0 0 0\n";
}

// The tree the top-process script reads, with a fake `sleep` that puts the
// second reading in place and a fake `ps` that lists what the tree holds the
// way the earlier script asked for it (busiest first, %cpu over the window).
void writeProcessTree(const QString &root, const std::vector<FakeProcess> &procs,
                      const std::map<qint64, QByteArray> &users = {}) {
    const qint64 me = static_cast<qint64>(::geteuid());
    putFile(root + "/proc/stat", "cpu  1000 0 1000 8000 0 0 0 0 0 0\ncpu0 500 0 500 4000 0 0 0 0\n"
                                 "cpu1 500 0 500 4000 0 0 0 0\nintr 1 2 3\nctxt 5\n");
    putFile(root + "/next/proc/stat", "cpu  1050 0 1050 8100 0 0 0 0 0 0\ncpu0 525 0 525 4050 0 0 0 0\n"
                                      "cpu1 525 0 525 4050 0 0 0 0\nintr 1 2 3\nctxt 9\n");
    putFile(root + "/proc/meminfo", "MemTotal:        1000000 kB\nMemFree:  1000 kB\n");
    QByteArray accounts = "x:x:77777:0::/:/bin/false\n";
    const struct passwd *pw = ::getpwuid(static_cast<uid_t>(me));
    accounts += QByteArray(pw ? pw->pw_name : "me") + ":x:" + QByteArray::number(me) + ":0::/:/bin/sh\n";
    for (const auto &[uid, name] : users) {
        accounts += name + ":x:" + QByteArray::number(uid) + ":0::/:/bin/sh\n";
    }
    putFile(root + "/etc/passwd", accounts);
    QByteArray gone;
    struct Listed {
        qint64 delta, pid;
        QByteArray line;
    };
    std::vector<Listed> listed;
    for (const FakeProcess &p : procs) {
        const QString dir = root + "/proc/" + QString::number(p.pid);
        if (p.second) {
            putFile(root + "/next/proc/" + QString::number(p.pid) + "/stat", statLine(p, p.ticks1));
        } else {
            gone += QByteArray::number(p.pid) + "\n";
        }
        if (!p.first) {
            continue;
        }
        const qint64 uid = p.uid < 0 ? me : p.uid;
        putFile(dir + "/stat", statLine(p, p.ticks0));
        putFile(dir + "/comm", p.comm + "\n");
        putFile(dir + "/cmdline", p.cmdline);
        if (p.status) {
            putFile(dir + "/status", "Name:\t" + p.comm + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" +
                                         QByteArray::number(p.pid) + "\nPid:\t" + QByteArray::number(p.pid) +
                                         "\nPPid:\t" + QByteArray::number(p.ppid) + "\nUid:\t" +
                                         QByteArray::number(uid) + "\t" + QByteArray::number(uid) + "\t" +
                                         QByteArray::number(uid) + "\t" + QByteArray::number(uid) +
                                         "\nThreads:\t" + QByteArray::number(p.threads) + "\n");
        }
        if (p.rssPages >= 0) {
            putFile(dir + "/statm", "9000 " + QByteArray::number(p.rssPages) + " 100 10 0 500 0\n");
        }
        if (p.io) {
            putFile(dir + "/io", "rchar: 10\nwchar: 20\nsyscr: 1\nsyscw: 2\nread_bytes: " +
                                     QByteArray::number(p.pid * 4096) + "\nwrite_bytes: " +
                                     QByteArray::number(p.pid * 512) + "\ncancelled_write_bytes: 0\n");
        }
        QDir().mkpath(dir + "/fd");
        for (int fd = 0; fd < p.fds; ++fd) {
            putFile(dir + "/fd/" + QString::number(fd), "");
        }
        if (!p.exe.isEmpty()) {
            QFile::link(QString::fromUtf8(p.exe), dir + "/exe");
        }
        const qint64 pm = p.rssPages < 0 ? 0 : std::min<qint64>(p.rssPages * 4 * 1000 / 1000000, 999);
        listed.push_back({p.ticks1 - p.ticks0, p.pid,
                          QByteArray::number(p.pid) + " " + QByteArray::number(double(p.ticks1 - p.ticks0), 'f', 1) +
                              " " + QByteArray::number(pm / 10) + "." + QByteArray::number(pm % 10) + " " +
                              masked(p.comm.left(15))});
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed &a, const Listed &b) { return a.delta > b.delta || (a.delta == b.delta && a.pid < b.pid); });
    QByteArray ps = "#!/bin/sh\ncat <<'TOLVEX_EOF'\n";
    for (const Listed &l : listed) {
        ps += l.line + "\n";
    }
    putFile(root + "/bin/ps", ps + "TOLVEX_EOF\n", true);
    putFile(root + "/next/gone", gone);
    putFile(root + "/bin/sleep",
            "#!/bin/sh\nr=$TOLVEX_PROBE_ROOT\n[ -d \"$r/next\" ] || exit 0\ncp -R \"$r/next/proc/.\" \"$r/proc/\"\n"
            "while read -r p; do rm -rf \"$r/proc/$p\"; done < \"$r/next/gone\"\nrm -rf \"$r/next\"\n",
            true);
}

// The scripts as the session sent them before they were made to start fewer
// processes; they ran in the login shell, bash here.
QString referenceScript(const char *name) {
    QString text = readAll(QStringLiteral(TOLVEX_PROBE_REFERENCE_DIR "/") + name + ".sh");
    EXPECT_FALSE(text.isEmpty()) << name;
    if (QLatin1String(name) == QLatin1String("top_processes")) {
        // It read the machine's /proc only; moved to the tree like the others.
        const QString from = QStringLiteral("tolvex_top_p=/proc/$tolvex_top_pid");
        EXPECT_EQ(text.count(from), 1);
        text.replace(from, QStringLiteral("tolvex_top_p=${TOLVEX_PROBE_ROOT-}/proc/$tolvex_top_pid"));
    }
    return text;
}

QByteArray withoutTimestamp(QByteArray out) {
    return QString::fromUtf8(out).replace(QRegularExpression("^\\{\"timestamp\": [0-9]+,"), "{\"timestamp\": T,").toUtf8();
}

// Names of every kind a process or an administrator may choose.
const QByteArray kHostile[] = {"q\"uote", "back\\slash", "new\nline", "ctl\x01\x1f\x7f", "tab\there", "\xe6\xb5\x8b\xe8\xaf\x95"};

std::vector<FakeProcess> hostileProcesses(const QString &root) {
    std::vector<FakeProcess> procs;
    qint64 pid = 101;
    for (const QByteArray &name : kHostile) {
        FakeProcess p{pid, name, 100, 100 + 10 * (pid - 90)};
        const QByteArray nul(1, '\0');
        p.cmdline = "/opt/" + name + "/run" + nul + "--flag=\"x\\y\"" + nul + name + nul;
        const QByteArray target = QFile::encodeName(root) + "/bin/" + name + " tool";
        putFile(QFile::decodeName(target), "");
        p.exe = target;
        p.ppid = 1;
        p.threads = static_cast<int>(pid % 7) + 1;
        p.fds = static_cast<int>(pid % 5);
        procs.push_back(p);
        ++pid;
    }
    return procs;
}

} // namespace probes_test

// The scripts start fewer processes than they did and print the same bytes
// for the same tree: the earlier texts run beside them on one fake machine.
TEST(ProbeScriptsLocal, EveryScriptPrintsWhatItsEarlierFormPrintedForTheSameTree) {
    struct Case {
        Script script;
        const char *reference;
        std::function<void(const QString &root)> tree;
    };
    auto netTree = [](const QString &root) {
        const QByteArray names[] = {"lo", "eth0", "docker0", "veth", "veth9", "w\"i\\f\ti", "x\x01y"};
        qint64 n = 0;
        for (const QByteArray &name : names) {
            const QString dir = root + "/sys/class/net/" + QString::fromUtf8(name) + "/statistics";
            putFile(dir + "/rx_bytes", QByteArray::number(++n * 123456789012) + "\n");
            putFile(dir + "/tx_bytes", n == 3 ? QByteArray("garbled\n") : QByteArray::number(n) + "\n");
        }
        putFile(root + "/sys/class/net/nostats/.keep", "");
        putFile(root + "/proc/uptime", "98765.43 100.00\n");
    };
    auto cpuTree = [](const QString &root) {
        putFile(root + "/proc/stat", "cpu  100 5 100 800 7 1 2 3 9 9\ncpu0 50 5 60 400 7 1 2 3\ncpu1 50 0 40 400 0 0 0 0\n"
                                     "intr 1 2\ncpu2 1 1 1 1 1 1 1 1\n");
        putFile(root + "/proc/stat.next", "cpu  200 9 190 1700 8 2 3 4 9 9\ncpu0 120 9 90 800 8 2 3 4\n"
                                          "cpu1 80 0 100 900 0 0 0 0\nintr 3 4\n");
        putFile(root + "/bin/sleep", "#!/bin/sh\nmv \"$TOLVEX_PROBE_ROOT/proc/stat.next\" \"$TOLVEX_PROBE_ROOT/proc/stat\"\n",
                true);
    };
    auto memoryTree = [](const QString &root) {
        putFile(root + "/proc/meminfo", "MemTotal: 8589934592 kB\nMemFree: 1000 kB\nBuffers: 5 kB\nCached: 6 kB\n"
                                        "SwapCached: 1 kB\nSwapTotal: 300 kB\nSwapFree: 100 kB\n");
    };
    auto diskTree = [](const QString &root) {
        putFile(root + "/bin/df",
                "#!/bin/sh\nprintf 'Filesystem Type 1K-blocks Avail Use%% Mounted on\\n'\n"
                "printf '/dev/vda ext4 1000 400 60%% /\\n'\nprintf 'h:/\"x\\\\ nfs 9 1 90%% /mnt/a  \"b\\\\ \\001\\037c\\n'\n"
                "printf 'short line\\n'\n",
                true);
    };
    auto topTree = [](const QString &root) {
        std::vector<FakeProcess> procs = hostileProcesses(root);
        FakeProcess kernel{2, "kthreadd", 0, 0};
        kernel.rssPages = -1;
        kernel.io = false;
        kernel.fds = 0;
        procs.push_back(kernel);
        FakeProcess dangling{300, "dangling", 5, 30};
        dangling.exe = "/nonexistent-dir/x";
        dangling.cmdline = bytes("dangling\0trailing\n");
        procs.push_back(dangling);
        FakeProcess fat{301, "fat", 0, 301};
        fat.rssPages = 1000000; // past all of memory: 99.9
        fat.threads = 40;
        procs.push_back(fat);
        FakeProcess idle{400, "idle", 7, 7};
        procs.push_back(idle);
        writeProcessTree(root, procs);
    };
    const Case cases[] = {
        {Script::Network, "network", netTree}, {Script::Cpu, "cpu", cpuTree},       {Script::Memory, "memory", memoryTree},
        {Script::Disk, "disk", diskTree},      {Script::TopProcesses, "top_processes", topTree},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        // One place for both, built afresh for each: paths are part of the output.
        QTemporaryDir dir;
        const QString root = dir.filePath("t");
        c.tree(root);
        const QByteArray earlier = runWith("bash", {"-c", referenceScript(c.reference)}, root, root + "/bin");
        ASSERT_TRUE(QDir(root).removeRecursively());
        c.tree(root);
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        const QByteArray now = runLocally(c.script, root, root + "/bin");
        ASSERT_FALSE(earlier.isEmpty());
        EXPECT_EQ(withoutTimestamp(now).toStdString(), withoutTimestamp(earlier).toStdString());
        const Json doc = ProbeReports::document(now);
        if (c.script == Script::Cpu) {
            EXPECT_GE(doc["timestamp"].get<qint64>(), start);
            EXPECT_LE(doc["timestamp"].get<qint64>(), QDateTime::currentSecsSinceEpoch());
        }
        if (c.script == Script::TopProcesses) {
            EXPECT_EQ(TopProcesses::fromJson(doc).top_processes.size(), 8u) << now.toStdString();
        }
    }
}

// Whatever the names hold, every script prints one JSON document that reads
// back to the names themselves (a fixed tree: no load can change it).
TEST(ProbeScriptsLocal, HostileNamesComeBackWholeFromEveryScript) {
    QTemporaryDir root;
    std::vector<FakeProcess> procs = hostileProcesses(root.path());
    procs[0].uid = 4242;
    writeProcessTree(root.path(), procs, {{4242, "adm\"in\\x"}});
    const QByteArray top = runLocally(Script::TopProcesses, root.path(), root.filePath("bin"));
    const TopProcesses t = TopProcesses::fromJson(ProbeReports::document(top));
    ASSERT_EQ(t.top_processes.size(), std::size(kHostile)) << top.toStdString();
    for (const TopProcess &p : t.top_processes) {
        const QByteArray raw = kHostile[p.pid - 101];
        SCOPED_TRACE(raw.toStdString());
        EXPECT_EQ(p.name, QString::fromUtf8(raw));
        QByteArray cmd = "/opt/" + raw + "/run --flag=\"x\\y\" " + raw + " \n";
        EXPECT_EQ(p.decodedCmd(), QString::fromUtf8(cmd));
        const QByteArray exe = QFile::encodeName(QFileInfo(root.path()).canonicalFilePath()) + "/bin/" + raw + " tool";
        QByteArray printable;
        for (char ch : exe) {
            if (ch >= 32 && ch <= 126) {
                printable += ch;
            }
        }
        EXPECT_EQ(p.exe, QString::fromLatin1(printable));
        EXPECT_EQ(p.threads, p.pid % 7 + 1);
        EXPECT_EQ(p.fd_count, p.pid % 5);
        EXPECT_EQ(p.read_bytes, p.pid * 4096);
        if (p.pid == 101) {
            EXPECT_EQ(p.user, "adm\"in\\x");
        }
    }

    QTemporaryDir net;
    for (const QByteArray &name : kHostile) {
        putFile(net.filePath("sys/class/net/" + QString::fromUtf8(name) + "/statistics/rx_bytes"), "1\n");
    }
    const QByteArray netOut = runLocally(Script::Network, net.path());
    QStringList names;
    for (const NetworkStat &s : NetworkStatModel::fromJson(ProbeReports::document(netOut)).networkStat) {
        names << s.interface.value_or("?");
    }
    QStringList expected;
    for (const QByteArray &name : kHostile) {
        expected << QString::fromUtf8(name);
    }
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected) << netOut.toStdString();

    // df prints one line per file system, so a mount point holds no line feed.
    QTemporaryDir disk;
    QByteArray df = "#!/bin/sh\ncat <<'TOLVEX_EOF'\nFilesystem Type 1K-blocks Avail Use% Mounted on\n";
    for (const QByteArray &name : kHostile) {
        if (!name.contains('\n')) {
            df += "/dev/x" + QByteArray::number(df.size()) + " ext4 10 5 50% /m/" + name + "\n";
        }
    }
    putFile(disk.filePath("bin/df"), df + "TOLVEX_EOF\n", true);
    const QByteArray diskOut = runLocally(Script::Disk, {}, disk.filePath("bin"));
    QStringList mounts;
    for (const FileSystemInfo &f : FileSystemData::fromJson(ProbeReports::document(diskOut)).fsSize) {
        mounts << f.mount;
    }
    QStringList expectedMounts;
    for (const QByteArray &name : kHostile) {
        if (!name.contains('\n')) {
            expectedMounts << QString::fromUtf8("/m/" + name);
        }
    }
    EXPECT_EQ(mounts, expectedMounts) << diskOut.toStdString();

    // Garbage where numbers belong still gives one valid document.
    QTemporaryDir junk;
    putFile(junk.filePath("proc/meminfo"), "MemTotal: \"x\\ kB\nMemFree:\n");
    putFile(junk.filePath("proc/stat"), "cpu  a\"b c\\d\ncpu0 1 2\n");
    EXPECT_NO_THROW(MemoryModel::fromJson(ProbeReports::document(runLocally(Script::Memory, junk.path()))));
    EXPECT_NO_THROW(CpuGroup::fromJson(ProbeReports::document(runLocally(Script::Cpu, junk.path()))));
}

// CPU over the window rather than since each process began; the probe's own
// shells, their children and the connection carrying them are left out.
TEST(ProbeScriptsLocal, TopProcessesAreTheBusiestOverTheWindowLeavingOutTheProbe) {
    QTemporaryDir root;
    const qint64 conn = QCoreApplication::applicationPid(); // the script's parent here, as sshd is remotely
    std::vector<FakeProcess> procs{
        {201, "bash", 0, 500},   // another probe's shell
        {202, "awk", 0, 400},    // its child
        {203, "bash", 0, 300},   // the user's login shell, busy
        {conn, "sshd", 0, 450},  // the connection
        {205, "busy", 0, 250},   // on more than two cores' worth... of one core: 250 %
        {206, "gone", 0, 900},   // ended within the window
        {207, "new", 0, 900},    // began within the window
        {208, "ended", 0, 800},  // ended before its details were read
        {2090, "tie", 50, 50},
        {300, "tie", 9, 9},
        {31, "old", 100000, 100010}, // long-lived, busy once: 10 % now
    };
    procs[0].cmdline = bytes("bash\0--noprofile\0--norc\0-c\0# script\n\0tolvex-probe\0");
    procs[1].ppid = 201;
    procs[2].cmdline = bytes("-bash\0");
    procs[3].ppid = 1;
    procs[4].threads = 4;
    procs[5].second = false;
    procs[6].first = false;
    procs[7].status = false;
    writeProcessTree(root.path(), procs);
    const QByteArray out = runLocally(Script::TopProcesses, root.path(), root.filePath("bin"));
    const TopProcesses t = TopProcesses::fromJson(ProbeReports::document(out));
    QStringList rows;
    for (const TopProcess &p : t.top_processes) {
        rows << QStringLiteral("%1 %2 %3").arg(p.pid).arg(p.name).arg(p.cpu, 0, 'f', 1);
    }
    EXPECT_EQ(rows, QStringList({"203 bash 300.0", "205 busy 250.0", "31 old 10.0", "300 tie 0.0", "2090 tie 0.0"}))
        << out.toStdString();
}

namespace probes_test {

QStringList topRows(const QByteArray &out) {
    QStringList rows;
    for (const TopProcess &p : TopProcesses::fromJson(ProbeReports::document(out)).top_processes) {
        rows << QStringLiteral("%1 %2").arg(p.pid).arg(p.cpu, 0, 'f', 1);
    }
    return rows;
}

} // namespace probes_test

// A machine up for months: its tick counters, and a busy process's, are past
// 32 bits, where some awks print a number in six digits (3e+09).
TEST(ProbeScriptsLocal, TopProcessesStayExactWhenTicksPassThirtyTwoBits) {
    QTemporaryDir root;
    std::vector<FakeProcess> procs{{601, "db", 3000000123, 3000000223}, {602, "web", 17, 57}};
    writeProcessTree(root.path(), procs);
    // Two cores, 200 ticks each in the window.
    putFile(root.filePath("proc/stat"), "cpu  12345678901 0 2345678901 98765432101 0 0 0 0 0 0\n"
                                        "cpu0 1 0 1 1 0 0 0 0\ncpu1 1 0 1 1 0 0 0 0\n");
    putFile(root.filePath("next/proc/stat"), "cpu  12345679101 0 2345678901 98765432301 0 0 0 0 0 0\n"
                                             "cpu0 1 0 1 1 0 0 0 0\ncpu1 1 0 1 1 0 0 0 0\n");
    const QByteArray out = runLocally(Script::TopProcesses, root.path(), root.filePath("bin"));
    EXPECT_EQ(topRows(out), QStringList({"601 50.0", "602 20.0"})) << out.toStdString();
}

// Once a shell has reported, the next window runs from that report: its
// first request reads nothing, so each report costs one pass over /proc.
// A process begun since the last report is new to the window and waits for
// the next one.
TEST(ProbeScriptsLocal, ALaterTopWindowRunsFromTheLastReport) {
    using Step = ProbeScripts::Step;
    QTemporaryDir root;
    auto stat = [&](qint64 total) {
        putFile(root.filePath("proc/stat"),
                "cpu  " + QByteArray::number(total) + " 0 0 0 0 0 0 0\ncpu0 0 0 0 0 0 0 0 0\n");
    };
    auto ticks = [&](qint64 pid, qint64 t) {
        putFile(root.filePath("proc/%1/stat").arg(pid),
                statLine(FakeProcess{pid, "p" + QByteArray::number(pid), t, t}, t));
        putFile(root.filePath("proc/%1/status").arg(pid), "State:\tR (running)\n");
    };
    ProbeShell shell(localShell(root.path()));
    stat(1000);
    ticks(701, 0);
    EXPECT_EQ(ask(shell, Step::TopBegin), "");
    stat(1100);
    ticks(701, 100);
    EXPECT_EQ(topRows(ask(shell, Step::TopProcesses)), QStringList({"701 100.0"}));

    stat(1200); // 150 ticks of 701 between the report and the next first request
    ticks(701, 250);
    ticks(702, 0);
    EXPECT_EQ(ask(shell, Step::TopBegin), "");
    stat(1300);
    ticks(701, 260);
    ticks(702, 90);
    EXPECT_EQ(topRows(ask(shell, Step::TopProcesses)), QStringList({"701 80.0"}));

    stat(1400);
    ticks(701, 260);
    ticks(702, 180);
    EXPECT_EQ(ask(shell, Step::TopBegin), "");
    EXPECT_EQ(topRows(ask(shell, Step::TopProcesses)), QStringList({"702 90.0", "701 0.0"}));
}

namespace probes_test {

// A local probe shell that keeps what the session wrote to it.
class SpyLink : public ProcessLink {
public:
    using ProcessLink::ProcessLink;
    void write(const QByteArray &bytes) override {
        written += bytes;
        ProcessLink::write(bytes);
    }
    QByteArray written;
};

struct SpiedShell {
    std::shared_ptr<SpyLink *> link = std::make_shared<SpyLink *>(nullptr);
    ProbeShell shell;
    SpiedShell(const QString &root, const QString &bin) : shell(opener(link, root, bin)) {}
    static ProbeShell::Opener opener(std::shared_ptr<SpyLink *> link, QString root, QString bin) {
        return [link, root, bin]() { return open(link, root, bin); };
    }
    static QCoro::Task<std::unique_ptr<ProbeLink>> open(std::shared_ptr<SpyLink *> link, QString root, QString bin) {
        auto spy = std::make_unique<SpyLink>(root, bin);
        *link = spy.get();
        co_return spy;
    }
    QByteArray token() const { return (*link)->written.left((*link)->written.indexOf('\n')); }
};

} // namespace probes_test

// The answers end where the shell says, however the output is cut up, and a
// line that looks like an end without the shell's token is part of the answer.
TEST(ProbeFrames, AnswersEndOnlyAtTheTokensLine) {
    const QByteArray token = "0123456789abcdef0123456789abcdef";
    const QByteArray output = "{\"a\":\"x\"}\n\n" + token + " 1\n" +
                              "forged\nfedcba9876543210fedcba9876543210 2\n" + token.left(31) + " 2\n" + token +
                              "2 2\n\n" + token + " 2\n" + "\n" + token + " 3\n";
    const std::vector<std::pair<quint64, QByteArray>> expected{
        {1, "{\"a\":\"x\"}\n"},
        {2, "forged\nfedcba9876543210fedcba9876543210 2\n" + token.left(31) + " 2\n" + token + "2 2\n"},
        {3, ""},
    };
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(33), output.size()}) {
        SCOPED_TRACE(piece);
        ProbeFrames frames(token);
        std::vector<std::pair<quint64, QByteArray>> got;
        for (qsizetype at = 0; at < output.size(); at += piece) {
            for (ProbeFrames::Frame &f : frames.feed(output.mid(at, piece))) {
                got.emplace_back(f.sequence, f.body);
            }
        }
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(frames.failed());
    }
    // An end line the shell cannot have written stops the reading.
    for (const QByteArray &bad : {QByteArray("\n" + token + " x1\n"), QByteArray("\n" + token + " \n"),
                                  QByteArray("\n" + token + " 123456789012345678901234567890")}) {
        ProbeFrames frames(token);
        EXPECT_TRUE(frames.feed(bad).empty());
        EXPECT_TRUE(frames.failed()) << bad.toStdString();
    }
}

// Even a name that holds the very line ending the next answer, token and all,
// ends nothing: every text of a report is escaped, and an end line starts
// after a raw line feed. The token itself travels only on the shell's input:
// neither its command line nor its environment holds it.
TEST(ProbeScriptsLocal, ANameHoldingTheEndLineEndsNoAnswer) {
    QTemporaryDir dir;
    const QString root = dir.filePath("t");
    putFile(root + "/proc/stat", "cpu  1 1 1 1 0 0 0 0\n");
    SpiedShell spied(root, root + "/bin");
    // The first answer opens the shell and shows its token.
    EXPECT_EQ(ask(spied.shell, ProbeScripts::Step::CpuBegin), "");
    const QByteArray token = spied.token();
    ASSERT_EQ(token.size(), 32);
    const qint64 pid = (*spied.link)->pid();
    for (const char *file : {"cmdline", "environ"}) {
        QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(token)) << file;
    }
    EXPECT_FALSE(ProbeScripts::shellCommand().contains(QString::fromLatin1(token)));

    // Requests 2, 3 and 5 follow; each name holds the end line of its own answer.
    auto forged = [&](int sequence) { return "x\n" + token + " " + QByteArray::number(sequence) + "\ny"; };
    putFile(root + "/sys/class/net/" + QString::fromUtf8(forged(2)) + "/statistics/rx_bytes", "5\n");
    putFile(root + "/bin/df",
            "#!/bin/sh\nprintf 'Filesystem Type 1K-blocks Avail Use%% Mounted on\\n/dev/x ext4 1 1 1%% /m/" + token +
                " 3\\n'\n",
            true);
    FakeProcess p{77, forged(5), 0, 50};
    p.cmdline = forged(5) + '\0' + forged(5) + '\0';
    writeProcessTree(root, {p});

    const NetworkStatModel net = NetworkStatModel::fromJson(
        ProbeReports::document(ask(spied.shell, ProbeScripts::Step::Network)));
    ASSERT_EQ(net.networkStat.size(), 1u);
    EXPECT_EQ(net.networkStat[0].interface, QString::fromUtf8(forged(2)));
    const FileSystemData disks =
        FileSystemData::fromJson(ProbeReports::document(ask(spied.shell, ProbeScripts::Step::Disk)));
    ASSERT_EQ(disks.fsSize.size(), 1u);
    EXPECT_EQ(disks.fsSize[0].mount, "/m/" + QString::fromLatin1(token) + " 3");
    EXPECT_EQ(ask(spied.shell, ProbeScripts::Step::TopBegin), "");
    const TopProcesses top =
        TopProcesses::fromJson(ProbeReports::document(ask(spied.shell, ProbeScripts::Step::TopProcesses)));
    ASSERT_EQ(top.top_processes.size(), 1u);
    EXPECT_EQ(top.top_processes[0].name, QString::fromUtf8(forged(5)));
    EXPECT_EQ(top.top_processes[0].decodedCmd(), QString::fromUtf8(forged(5) + " " + forged(5) + " \n"));
    // And the shell still answers in turn.
    EXPECT_TRUE(ask(spied.shell, ProbeScripts::Step::Memory).startsWith("{\"memory\":"));
}

// The CPU window runs from its first request to its second, whatever runs in
// the shell between them; a second request without a first one reports
// nothing, and a new first one starts a new window.
TEST(ProbeScriptsLocal, TheCpuWindowRunsFromTheFirstRequestToTheSecond) {
    using Step = ProbeScripts::Step;
    QTemporaryDir dir;
    const QString stat = dir.filePath("proc/stat");
    ProbeShell shell(localShell(dir.path()));
    auto usage = [](const QByteArray &out) { return CpuGroup::fromJson(ProbeReports::document(out)).avg.usage; };

    putFile(stat, "cpu  100 0 100 800 0 0 0 0\n");
    putFile(dir.filePath("proc/meminfo"), "MemTotal: 10 kB\n");
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(ask(shell, Step::CpuBegin), "");
    const qint64 begun = QDateTime::currentSecsSinceEpoch();
    putFile(stat, "cpu  200 0 200 900 0 0 0 0\n"); // 200 of 300 ticks busy
    EXPECT_TRUE(ask(shell, Step::Memory).contains("\"total\":10"));
    const QByteArray first = ask(shell, Step::Cpu);
    EXPECT_DOUBLE_EQ(usage(first), 66.7) << first.toStdString();
    const qint64 stamp = ProbeReports::document(first)["timestamp"].get<qint64>();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, begun);

    EXPECT_EQ(ask(shell, Step::Cpu), "");

    EXPECT_EQ(ask(shell, Step::CpuBegin), "");
    putFile(stat, "cpu  210 0 200 990 0 0 0 0\n"); // 10 of 100
    EXPECT_DOUBLE_EQ(usage(ask(shell, Step::Cpu)), 10.0);
}

namespace probes_test {

// Every request of one round, windows closed: what a session sends in 12 ticks.
void askEveryProbe(ProbeShell &shell) {
    using Step = ProbeScripts::Step;
    for (Step step : {Step::Network, Step::CpuBegin, Step::Memory, Step::Disk, Step::TopBegin, Step::Cpu,
                      Step::TopProcesses}) {
        const QByteArray out = ask(shell, step);
        if (step != Step::CpuBegin && step != Step::TopBegin) {
            EXPECT_NO_THROW(ProbeReports::document(out)) << ProbeScripts::request(step) << ": " << out.toStdString();
        }
    }
}

} // namespace probes_test

// The probe shell starts its awk once; after that a round starts df for the
// disks, readlink for the eight paths and, for a user no file names, getent:
// no other tool the probes could call, however many rounds run.
TEST(ProbeScriptsLocal, RoundsOfProbesStartOnlyDfAndReadlink) {
    QTemporaryDir dir;
    const QString bin = dir.filePath("bin");
    const QString log = dir.filePath("started");
    QStringList wrapped;
    for (const char *tool : {"awk", "mawk", "gawk", "nawk", "busybox", "df", "readlink", "getent", "ps", "tr", "base64",
                             "stat", "tail", "head", "grep", "sed", "date", "sleep", "cat", "ls", "wc", "env"}) {
        const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (real.isEmpty()) {
            continue;
        }
        putFile(bin + "/" + tool,
                "#!/bin/sh\necho " + QByteArray(tool) + " >> '" + QFile::encodeName(log) + "'\nexec '" +
                    QFile::encodeName(real) + "' \"$@\"\n",
                true);
        wrapped << QString::fromLatin1(tool);
    }
    ASSERT_TRUE(wrapped.contains("df") && wrapped.contains("readlink")) << wrapped.join(' ').toStdString();
    ProbeShell shell(localShell({}, bin));
    const int rounds = 3;
    for (int i = 0; i < rounds; ++i) {
        askEveryProbe(shell);
    }
    std::map<QString, int> started;
    for (const QString &tool : readAll(log).split('\n', Qt::SkipEmptyParts)) {
        ++started[tool];
    }
    const int awks = started["awk"] + started["mawk"] + started["gawk"] + started["nawk"] + started["busybox"];
    EXPECT_EQ(awks, 1);
    EXPECT_EQ(started["df"], rounds);
    EXPECT_LE(started["readlink"], rounds);
    for (const auto &[tool, count] : started) {
        EXPECT_TRUE(QStringList({"awk", "mawk", "gawk", "nawk", "busybox", "df", "readlink", "getent"}).contains(tool))
            << tool.toStdString() << " started " << count << " times";
    }
}

// df is looked up along PATH once, not on every report: a df that turns up
// earlier on PATH later is not run, until the one found is gone.
TEST(ProbeScriptsLocal, DfIsLookedUpOnceAndAgainOnlyWhenItIsGone) {
    QTemporaryDir dir;
    const QString early = dir.filePath("early");
    const QString late = dir.filePath("late");
    QDir().mkpath(early);
    auto fakeDf = [](const QByteArray &mount) {
        return "#!/bin/sh\nprintf 'Filesystem Type 1K-blocks Avail Use%% Mounted on\\n/dev/x ext4 10 5 50%% " + mount +
               "\\n'\n";
    };
    putFile(late + "/df", fakeDf("/first"), true);
    ProbeShell shell(localShell({}, early + ":" + late));
    auto mount = [&] {
        const FileSystemData d =
            FileSystemData::fromJson(ProbeReports::document(ask(shell, ProbeScripts::Step::Disk)));
        return d.fsSize.size() == 1 ? d.fsSize[0].mount : QStringLiteral("?");
    };
    EXPECT_EQ(mount(), "/first");
    putFile(early + "/df", fakeDf("/second"), true);
    EXPECT_EQ(mount(), "/first");
    EXPECT_EQ(mount(), "/first");
    ASSERT_TRUE(QFile::remove(late + "/df"));
    EXPECT_EQ(mount(), "/second");
}

// A path found for a process is kept while the process runs that very file:
// readlink runs again for a process whose program changed, and only for it;
// one it could not resolve is not asked again.
TEST(ProbeScriptsLocal, AnExecutablePathIsResolvedAgainOnlyWhenItsFileChanges) {
    using Step = ProbeScripts::Step;
    QTemporaryDir dir;
    const QString root = dir.filePath("t");
    const QString tools = dir.filePath("tools");
    const QString log = dir.filePath("started");
    putFile(tools + "/readlink",
            "#!/bin/sh\necho readlink >> '" + QFile::encodeName(log) + "'\nexec '" +
                QFile::encodeName(QStandardPaths::findExecutable("readlink")) + "' \"$@\"\n",
            true);
    qint64 total = 1000;
    auto tick = [&] {
        total += 100;
        putFile(root + "/proc/stat", "cpu  " + QByteArray::number(total) + " 0 0 0 0 0 0 0\ncpu0 0 0 0 0 0 0 0 0\n");
        for (qint64 pid : {901, 902, 903}) {
            putFile(root + QStringLiteral("/proc/%1/stat").arg(pid),
                    statLine(FakeProcess{pid, "p", 0, 0}, total / (pid - 900)));
            putFile(root + QStringLiteral("/proc/%1/status").arg(pid), "State:\tR (running)\n");
        }
    };
    auto exeTo = [&](qint64 pid, const QString &file) {
        putFile(root + "/bin/" + file, "");
        QFile::remove(root + QStringLiteral("/proc/%1/exe").arg(pid));
        ASSERT_TRUE(QFile::link(root + "/bin/" + file, root + QStringLiteral("/proc/%1/exe").arg(pid)));
    };
    auto readlinks = [&] { return readAll(log).count("readlink"); };
    tick();
    exeTo(901, "same");
    exeTo(902, "old");
    // A link readlink cannot resolve, as another user's process gives: asked once while the process lives.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere/x"), root + "/proc/903/exe"));
    const QString canonicalBin = QFileInfo(root + "/bin").canonicalFilePath();
    ProbeShell shell(localShell(root, tools));
    auto report = [&] {
        EXPECT_EQ(ask(shell, Step::TopBegin), "");
        tick();
        std::map<qint64, QString> exes;
        for (const TopProcess &p : TopProcesses::fromJson(ProbeReports::document(ask(shell, Step::TopProcesses))).top_processes) {
            exes[p.pid] = p.exe.value_or("?");
        }
        return exes;
    };
    const std::map<qint64, QString> first{{901, canonicalBin + "/same"}, {902, canonicalBin + "/old"}, {903, "?"}};
    EXPECT_EQ(report(), first);
    EXPECT_EQ(readlinks(), 1);
    EXPECT_EQ(report(), first);
    EXPECT_EQ(readlinks(), 1);

    exeTo(902, "new");
    const std::map<qint64, QString> second{{901, canonicalBin + "/same"}, {902, canonicalBin + "/new"}, {903, "?"}};
    EXPECT_EQ(report(), second);
    EXPECT_EQ(readlinks(), 2);
    EXPECT_EQ(report(), second);
    EXPECT_EQ(readlinks(), 2);
}

namespace probes_test {

// The command line as the kernel keeps it and as the report gives it.
struct CommandLine {
    QByteArray raw;
    QByteArray shown; // NULs made blanks, line feeds at the end cut, one line feed after
};

// `length` bytes of every value but NUL, cut into arguments of varied sizes.
CommandLine commandLineOf(int length, int seed) {
    CommandLine c;
    for (int i = 0; i < length; ++i) {
        const bool cut = (i + seed) % 97 == 96 || (i + 1) % (13 + seed) == 0;
        c.raw += cut ? '\0' : static_cast<char>(1 + (i * 7 + seed) % 255);
    }
    c.raw += '\0';
    c.shown = c.raw;
    c.shown.replace('\0', ' ');
    while (c.shown.endsWith('\n')) {
        c.shown.chop(1);
    }
    c.shown += '\n';
    return c;
}

} // namespace probes_test

// Command lines of every length class, short ones and ones far past a page,
// of every byte value but NUL (tabs, line feeds and backslashes among them),
// come back whole in the report's Base64.
TEST(ProbeScriptsLocal, CommandLinesOfAnyLengthAndByteComeBackWhole) {
    QTemporaryDir root;
    const int lengths[] = {1, 2, 3, 191, 192, 193, 4099, 100000};
    std::vector<FakeProcess> procs;
    std::map<qint64, CommandLine> expected;
    for (int i = 0; i < static_cast<int>(std::size(lengths)); ++i) {
        FakeProcess p{800 + i, "long" + QByteArray::number(i), 0, 100 - i};
        const CommandLine c = commandLineOf(lengths[i], i);
        p.cmdline = c.raw;
        expected[p.pid] = c;
        procs.push_back(p);
    }
    writeProcessTree(root.path(), procs);
    const QByteArray out = runLocally(Script::TopProcesses, root.path(), root.filePath("bin"));
    const TopProcesses t = TopProcesses::fromJson(ProbeReports::document(out));
    ASSERT_EQ(t.top_processes.size(), std::size(lengths)) << out.left(2000).toStdString();
    for (const TopProcess &p : t.top_processes) {
        SCOPED_TRACE(p.pid);
        ASSERT_TRUE(p.cmd64.has_value());
        const auto decoded = QByteArray::fromBase64Encoding(p.cmd64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded) << p.cmd64->left(200).toStdString();
        const QByteArray &want = expected.at(p.pid).shown;
        EXPECT_EQ(decoded.decoded.size(), want.size());
        EXPECT_TRUE(decoded.decoded == want);
        EXPECT_EQ(*p.cmd64, QString::fromLatin1(want.toBase64()));
    }
}

namespace probes_test {

std::vector<qint64> childrenOf(qint64 parent) {
    std::vector<qint64> children;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray line = readAll("/proc/" + entry + "/stat").toUtf8();
        if (!line.isEmpty() && line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == parent) {
            children.push_back(entry.toLongLong());
        }
    }
    return children;
}

} // namespace probes_test

// A probe shell whose awk is gone ends at the next request that needs it,
// which fails; the request after that opens a new shell with an awk of its own.
TEST(ProbeScriptsLocal, AShellWhoseAwkIsGoneEndsAndTheNextOneAnswers) {
    using Step = ProbeScripts::Step;
    QTemporaryDir dir;
    const QString root = dir.filePath("t");
    putFile(root + "/proc/meminfo", "MemTotal: 10 kB\n");
    putFile(root + "/proc/stat", "cpu  1 1 1 1 0 0 0 0\n");
    SpiedShell spied(root, {});
    EXPECT_TRUE(ask(spied.shell, Step::Memory).contains("\"total\":10"));
    const qint64 shell = (*spied.link)->pid();
    const std::vector<qint64> awks = childrenOf(shell);
    ASSERT_EQ(awks.size(), 1u);
    ASSERT_EQ(::kill(static_cast<pid_t>(awks[0]), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return childrenOf(shell).empty(); }, 60000));

    EXPECT_ANY_THROW(ask(spied.shell, Step::CpuBegin));
    EXPECT_EQ(ask(spied.shell, Step::CpuBegin), "");
    EXPECT_NE((*spied.link)->pid(), shell);
    EXPECT_EQ(childrenOf((*spied.link)->pid()).size(), 1u);
    EXPECT_TRUE(ask(spied.shell, Step::Cpu).startsWith("{\"timestamp\": "));
}

TEST(ProbeReports, UptimeTexts) {
    const std::pair<const char *, const char *> cases[] = {
        {"0\n", "不满一个小时"},   {"3599", "不满一个小时"}, {"3600", "1 小时"},
        {"86399", "23 小时"},      {"86400", "1 天"},        {"90000", "1 天 1 小时"},
        {"104400", "1 天 5 小时"}, {"89999", "1 天"},        {"864000", "10 天"},
    };
    for (const auto &[out, text] : cases) {
        EXPECT_EQ(ProbeReports::uptimeText(ProbeReports::uptimeSeconds(out)), QString::fromUtf8(text)) << out;
    }
    for (const char *bad : {"", "awk: not found", "-5"}) {
        EXPECT_THROW(ProbeReports::uptimeSeconds(bad), MonitorParseError) << bad;
    }
}

TEST(ProbeReports, TheTwelveTickSchedule) {
    // network, CPU+memory+disks, top processes
    const ProbeSchedule expected[12] = {{true, true, true},   {false, false, false}, {true, false, false},
                                        {false, true, false}, {true, false, true},   {false, false, false},
                                        {true, true, false},  {false, false, false}, {true, false, true},
                                        {false, true, false}, {true, false, false},  {false, false, false}};
    for (int tick = 0; tick < 36; ++tick) {
        EXPECT_EQ(ProbeSchedule::at(tick), expected[tick % 12]) << "tick " << tick;
    }
}

TEST(ProbeReports, NetworkRatesOverTheRealIntervalBetweenReadings) {
    auto report = [](std::optional<double> uptime, std::vector<std::pair<const char *, qint64>> rx) {
        Json list = Json::array();
        for (auto [name, bytes] : rx) {
            list.push_back(Json{{"interface", name}, {"rxBytes", bytes}, {"txBytes", 0}});
        }
        Json doc{{"networkStat", list}};
        if (uptime) {
            doc["uptime"] = *uptime;
        }
        return NetworkStatModel::fromJson(doc);
    };
    struct Case {
        const char *name;
        std::optional<double> before, after;
        qint64 rxBefore, rxAfter;
        double rate;
    };
    const Case cases[] = {
        {"the first pair, 1 s apart", 100.0, 101.0, 1000, 3000, 2000.0},
        {"a fraction of a second counts", 100.0, 101.5, 0, 3000, 2000.0},
        {"a late reading", 100.0, 102.5, 0, 5000, 2000.0},
        {"no uptime: the schedule's 2 s", std::nullopt, std::nullopt, 1000, 5000, 2000.0},
        {"a reboot between: 2 s, the reset counter gives 0", 500.0, 3.0, 90000, 10, 0.0},
    };
    for (const Case &c : cases) {
        const NetworkStatModel next = ProbeReports::networkWithRates(report(c.before, {{"eth0", c.rxBefore}}),
                                                                     report(c.after, {{"eth0", c.rxAfter}}));
        ASSERT_EQ(next.networkStat[0].history.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(next.networkStat[0].history[0].rxRate, c.rate) << c.name;
    }
    // The first report of a session has nothing to compare with.
    const NetworkStatModel first = ProbeReports::networkWithRates({}, report(10.0, {{"eth0", 500}}));
    EXPECT_TRUE(first.networkStat[0].history.empty());
}

TEST(ProbeReports, MalformedUtf8IsReplacedAndTheReportStillRead) {
    const QByteArray top =
        "  {\"top_processes\":[{\"pid\":7,\"name\":\"a\xff"
        "b\",\"cpu\":1.5,\"mem\":2,"
        "\"user\":\"\xc3\",\"exe\":\"/bin/\xe4\xb8\"},{\"pid\":8,\"name\":\"ok\",\"cpu\":0,\"mem\":0}]}\n";
    const TopProcesses t = TopProcesses::fromJson(ProbeReports::document(top));
    ASSERT_EQ(t.top_processes.size(), 2u);
    EXPECT_EQ(t.top_processes[0].name, QString::fromUtf8("a\uFFFDb"));
    EXPECT_EQ(t.top_processes[0].user, QString::fromUtf8("\uFFFD"));
    EXPECT_TRUE(t.top_processes[0].exe->startsWith("/bin/"));
    EXPECT_EQ(t.top_processes[1].name, "ok");
    EXPECT_EQ(ProbeReports::text("pwd \xfe\n"), QString::fromUtf8("pwd \uFFFD\n"));
    EXPECT_THROW(ProbeReports::document("{\"top_processes\":[{\"name\":\"a\"b\"}]}"), MonitorParseError);
    EXPECT_THROW(ProbeReports::document(""), MonitorParseError);
}

TEST(ProbeReports, MemoryPercentsRunAcrossReports) {
    MemoryModel previous;
    for (int p = 1; p <= 10; ++p) {
        previous.addUsage(p);
    }
    const std::optional<MemoryModel> next =
        ProbeReports::memoryWithHistory(previous, MemoryModel(8000000, 0, 2999999, 0, 0, 0, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->usageHistory, (std::vector<qint64>{2, 3, 4, 5, 6, 7, 8, 9, 10, 37}));
    EXPECT_EQ(next->total, 8000000);
    // A blank or failed read (no total, or 0) is not stored: no 0 in the history, no zero figures.
    for (const char *blank : {"{}", R"({"memory": {"total": 0, "used": 0, "free": 0}})",
                              R"({"memory": {"used": 5}})"}) {
        EXPECT_FALSE(ProbeReports::memoryWithHistory(previous, MemoryModel::fromJson(Json::parse(blank))))
            << blank;
    }
}

namespace probes_test {

// A session on the loopback sshd with a quick tick; the remote user is the
// test user on this very machine.
class ProbesLive : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        env.pauses = {0, 0, 0, 250, 50};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
    }
    void TearDown() override {
        model.reset();
        closeSessionStores();
        home.reset();
    }

    TermModel &connectTo(const SshdFixture &d) {
        auto h = std::make_shared<HostModel>();
        h->id = "probes";
        h->name = "probes";
        h->ipAddress = "127.0.0.1";
        h->port = d.port();
        h->username = SshdFixture::user();
        h->password = SshdFixture::password();
        h->encoding = "utf-8";
        model = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, "probes_u", nullptr, env);
        startDetached(model->reConnect(&sink));
        EXPECT_TRUE(waitUntil([&] { return model->connectionState() == TermModel::Connected && model->session; }, 60000));
        return *model;
    }

    std::unique_ptr<TempHome> home;
    TermEnvironment env;
    DataWrittenController sink;
    std::unique_ptr<TermModel> model;
};

} // namespace probes_test

TEST_F(ProbesLive, ReportsMatchTheMachineTheyRunOn) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    TermModel &m = connectTo(d);
    ASSERT_TRUE(waitUntil(
        [&] {
            return m.cpuGroup().has_value() && m.memory().total && !m.fileSystemData().fsSize.empty() &&
                   !m.networkStat().networkStat.empty() && !m.topProcesses().top_processes.empty() && m.uptime() != "-";
        },
        90000));

    // memory.total is MemTotal.
    const QString meminfo = readAll("/proc/meminfo");
    const QString totalLine = meminfo.split('\n').filter(QRegularExpression("^MemTotal:")).value(0);
    EXPECT_EQ(*m.memory().total, totalLine.split(' ', Qt::SkipEmptyParts).value(1).toLongLong())
        << totalLine.toStdString();
    EXPECT_EQ(m.memory().usageHistory.size() >= 1, true);

    // One core per cpu<N> line of /proc/stat, in its order.
    QStringList cores;
    for (const QString &line : readAll("/proc/stat").split('\n')) {
        if (QRegularExpression("^cpu[0-9]+ ").match(line).hasMatch()) {
            cores << line.section(' ', 0, 0);
        }
    }
    QStringList reported;
    for (const CpuCore &c : m.cpuGroup()->cores) {
        reported << c.key;
    }
    EXPECT_EQ(reported, cores);
    EXPECT_EQ(m.cpuHistory().begin()->first, "avg");
    EXPECT_EQ(m.cpuHistory().size(), static_cast<std::size_t>(cores.size() + 1));

    // The disks are df's, tmpfs left out, in df's order, as the remote user sees them.
    QProcess df;
    df.start("runuser", {"-u", SshdFixture::user(), "--", "df", "-x", "tmpfs", "--output=source,fstype,target"});
    ASSERT_TRUE(df.waitForFinished(60000));
    QStringList expectedDisks = QString::fromUtf8(df.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(1);
    for (QString &line : expectedDisks) {
        line = line.simplified();
    }
    QStringList disks;
    for (const FileSystemInfo &f : m.fileSystemData().fsSize) {
        disks << (f.fs + " " + f.type + " " + f.mount).simplified();
    }
    EXPECT_EQ(disks, expectedDisks);

    // Every interface of /sys/class/net but the excluded names.
    QStringList interfaces =
        QDir("/sys/class/net").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    interfaces.removeAll("lo");
    interfaces.removeAll("docker0");
    interfaces.removeAll("veth");
    QStringList names;
    for (const NetworkStat &s : m.networkStat().networkStat) {
        names << s.interface.value_or("?");
    }
    EXPECT_EQ(names, interfaces);
    // The second report carries rates: the first pair is 1 s apart.
    EXPECT_TRUE(waitUntil([&] { return !m.networkStat().networkStat[0].history.empty(); }, 60000));

    EXPECT_TRUE(m.uname().startsWith("Linux"));
    EXPECT_GE(m.tick, 1);
}

TEST_F(ProbesLive, AHostileProcessIsReportedAndTheKillSaysWhatHappened) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    const passwd *pw = ::getpwnam(SshdFixture::user().toUtf8().constData());
    ASSERT_NE(pw, nullptr);

    // The executable sits under a path with a quote and a backslash; the kernel
    // name holds a quote, a backslash, a newline and a byte that is not UTF-8.
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther |
                                          QFileDevice::ExeGroup | QFileDevice::ReadGroup);
    const QString exe = dir.filePath("busy \"q\\x");
    ASSERT_TRUE(QFile::copy(TOLVEX_BUSY_PROCESS_PATH, exe));
    const QByteArray hostile("a\"b\\c\n\xff", 7);
    QProcess busy;
    busy.start(exe, {QString::number(pw->pw_uid), QString::fromLatin1(hostile.toHex())});
    ASSERT_TRUE(busy.waitForStarted());
    const qint64 pid = busy.processId();

    TermModel &m = connectTo(d);
    auto find = [&]() -> std::optional<TopProcess> {
        for (const TopProcess &p : m.topProcesses().top_processes) {
            if (p.pid == pid) {
                return p;
            }
        }
        return std::nullopt;
    };
    // Only a report that parsed lands here; the busiest process is in it.
    ASSERT_TRUE(waitUntil([&] { return find().has_value(); }, 120000))
        << "top processes: " << m.topProcesses().toJson().dump();
    const TopProcess p = *find();
    EXPECT_EQ(p.name, QString::fromUtf8(hostile));
    EXPECT_EQ(p.exe, QFileInfo(exe).absoluteFilePath());
    EXPECT_EQ(p.user, SshdFixture::user());
    EXPECT_EQ(p.threads, 2);
    EXPECT_EQ(p.ppid, QCoreApplication::applicationPid());
    EXPECT_GT(p.cpu, 0.0);
    EXPECT_TRUE(p.cmd64.has_value());
    EXPECT_GT(m.topProcesses().top_processes.size(), 1u); // the rest of the report is there too

    // Refused here, before anything runs: kill -9 -1 would end every process of the user.
    auto failure = [&](int target) -> QString {
        try {
            runTask(m.killProcess(target));
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    };
    for (int target : {0, -1}) {
        EXPECT_TRUE(failure(target).startsWith("refusing")) << target;
    }
    EXPECT_EQ(busy.state(), QProcess::Running);
    // A kill the remote refuses is a failure with its status and reason.
    const QString refused = failure(1);
    EXPECT_TRUE(refused.contains("exit status 1")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("not permitted")) << refused.toStdString();
    // And one it carries out ends the process.
    EXPECT_EQ(runTask(m.killProcess(static_cast<int>(pid))), "");
    EXPECT_TRUE(waitUntil([&] { return busy.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(busy.exitStatus(), QProcess::CrashExit);
}

// A tick far faster than the one-second CPU window: without one run of each
// kind at a time the CPU probes alone would hold more channels than the
// server allows (10) and the session's own commands would be refused.
TEST_F(ProbesLive, AFastTickStaysWithinTheServersChannelLimit) {
    env.pauses.tickMs = 10;
    SshdFixture d;
    REQUIRE_SSHD(d);
    TermModel &m = connectTo(d);
    ASSERT_TRUE(waitUntil([&] { return m.tick >= 300; }, 120000));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(runTask(m.checkServerPathExist("/"))) << i;
    }
    const QString log = readAll(errorLogPath());
    EXPECT_FALSE(log.contains("refused a session channel")) << log.left(2000).toStdString();
}

namespace probes_test {

// The probe shells (by their script) of sessions to this sshd.
std::vector<qint64> probeShellsOf(const SshdFixture &d) {
    const QByteArray config = QDir(d.folder()).filePath("sshd_config").toUtf8();
    std::map<qint64, qint64> parent;
    std::map<qint64, QByteArray> cmdline;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat("/proc/" + entry + "/stat"), cmd("/proc/" + entry + "/cmdline");
        if (!numeric || !stat.open(QIODevice::ReadOnly) || !cmd.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        parent[pid] = line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
        cmdline[pid] = cmd.readAll();
    }
    qint64 listener = 0;
    for (const auto &[pid, cmd] : cmdline) {
        if (cmd.contains(config) && pid != QCoreApplication::applicationPid()) {
            listener = pid;
        }
    }
    std::vector<qint64> shells;
    for (const auto &[pid, cmd] : cmdline) {
        if (!cmd.startsWith("bash") || !cmd.contains("tolvex_probe_token") || !cmd.endsWith(QByteArray("\0tolvex-probe\0", 14))) {
            continue;
        }
        for (qint64 p = parent[pid], depth = 0; p > 0 && depth < 64; p = parent[p], ++depth) {
            if (p == listener) {
                shells.push_back(pid);
                break;
            }
        }
    }
    return shells;
}

} // namespace probes_test

// One bash runs the session's periodic probes for as long as it lives: killed
// from outside, it is opened again at the next request and the reports go on,
// with the session's channels still three (its shell, the file manager, the
// probe shell). A session that ends takes its probe shell along.
TEST_F(ProbesLive, AKilledProbeShellIsOpenedAgainAndGoesWithTheSession) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    TermModel &m = connectTo(d);
    ASSERT_TRUE(waitUntil([&] { return m.cpuGroup().has_value() && m.sftp && probeShellsOf(d).size() == 1; }, 90000));
    const qint64 first = probeShellsOf(d)[0];
    EXPECT_EQ(m.sshClient->budget()->held(), 3);

    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    int cpuReports = 0;
    int topReports = 0;
    QObject::connect(&m.cpuGroup, &ObservableBase::changed, [&] { ++cpuReports; });
    QObject::connect(&m.topProcesses, &ObservableBase::changed, [&] { ++topReports; });
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<qint64> now = probeShellsOf(d);
            return now.size() == 1 && now[0] != first && cpuReports >= 2 && topReports >= 2;
        },
        90000));
    EXPECT_FALSE(m.sshClient->isClosed());
    EXPECT_EQ(m.sshClient->budget()->held(), 3);

    model.reset();
    EXPECT_TRUE(waitUntil([&] { return probeShellsOf(d).empty(); }, 60000));
}

namespace probes_test {

QCoro::Task<SshExecResult> answerWith(QByteArray out) {
    SshExecResult r;
    r.out = std::move(out);
    r.exitStatus = 0;
    co_return r;
}

QCoro::Task<SshExecResult> failWith(QString why) {
    throw SshError(why);
    co_return {};
}

// What the server answers when it allows the connection no more sessions.
QCoro::Task<SshExecResult> refuseChannel() {
    throw SshChannelRefused(QStringLiteral("the server refused a session channel"));
    co_return {};
}

QCoro::Task<> noteEnd(QCoro::Task<> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}

// What a probe command is, by the text the session sends.
QString probeName(const QString &command) {
    if (command == ProbeScripts::historyCommand()) {
        return "history";
    }
    if (command == "uname -a") {
        return "uname";
    }
    if (command == "pwd") {
        return "pwd";
    }
    if (command.contains("/proc/uptime")) {
        return "uptime";
    }
    return command;
}

// The probe a request of the probe shell starts; "" for the second request
// of a window, which only ends the run the first one began.
QString probeName(ProbeScripts::Step step) {
    using Step = ProbeScripts::Step;
    switch (step) {
    case Step::Network: return "network";
    case Step::CpuBegin: return "cpu";
    case Step::Memory: return "memory";
    case Step::Disk: return "disk";
    case Step::TopBegin: return "top";
    case Step::Cpu:
    case Step::TopProcesses: break;
    }
    return {};
}

QByteArray cannedAnswer(const QString &name);

// What the probe shell answers: nothing to a window's first request, the
// report to the request that prints it.
QByteArray cannedAnswer(ProbeScripts::Step step) {
    using Step = ProbeScripts::Step;
    switch (step) {
    case Step::CpuBegin:
    case Step::TopBegin: return {};
    case Step::Cpu: return cannedAnswer(QStringLiteral("cpu"));
    case Step::TopProcesses: return cannedAnswer(QStringLiteral("top"));
    default: return cannedAnswer(probeName(step));
    }
}

// Reports as a small host would print them.
QByteArray cannedAnswer(const QString &name) {
    static const std::map<QString, QByteArray> answers{
        {"uname", "Linux probe 6.1.0 x86_64 GNU/Linux\n"},
        {"pwd", "/home/probe\n"},
        {"uptime", "90000\n"},
        {"network", "{\"uptime\":100.5,\"networkStat\":[\n{\"interface\":\"eth0\",\"rxBytes\":1,\"txBytes\":2}\n]}\n"},
        {"cpu", "{\"timestamp\": 1, \"avg\": {\"user\": 1.0, \"system\": 1.0, \"idle\": 98.0, \"usage\": 2.0}}"},
        {"memory", "{\"memory\":{\"total\":100,\"free\":50,\"used\":40,\"buffcache\":10,\"swapTotal\":0,"
                   "\"swapUsed\":0,\"swapFree\":0}}\n"},
        {"disk", "{\"fsSize\":[\n]}\n"},
        {"top", "{\"top_processes\":[]}"},
        {"history", "ls\ncd /\nls\n"},
    };
    const auto it = answers.find(name);
    return it == answers.end() ? QByteArray() : it->second;
}

// A session whose commands are answered here, with a client that is never
// connected (open, so the tick goes on): what runs, and when, is recorded.
class ProbesStart : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        auto h = std::make_shared<HostModel>();
        h->id = "start";
        h->ipAddress = "127.0.0.1";
        h->username = "probe";
        h->encoding = "utf-8";
        model = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, "start_u", nullptr);
        model->sshClient = std::make_shared<SshClient>();
    }
    void TearDown() override {
        model.reset();
        closeSessionStores();
        home.reset();
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<TermModel> model;
};

} // namespace probes_test

// The one-shot probes in their order, the forwards between the working
// directory and the network probe, and no periodic probe before the first
// tick; then each tick starts what the 12-tick schedule says, in its order.
TEST_F(ProbesStart, StartInfoTimerRunsTheProbesInOrderThenTheTicksOnSchedule) {
    auto rule = std::make_shared<ForwardModel>();
    rule->uuid = "start-forward";
    rule->hostUUID = "start";
    rule->type = "0";
    rule->localIP = "127.0.0.1";
    rule->localPort = "0";
    rule->remoteHost = "127.0.0.1";
    rule->remotePort = "9";
    Registry::find<ForwardServiceLogic>()->state->forwards.assign({rule});

    struct Call {
        int tick;
        bool ticking;  // the tick timer exists
        bool forwards; // the host's forward was started
        QString probe;
    };
    std::vector<Call> calls;
    TermModel &m = *model;
    m.commandRunner = [&](const QString &command) {
        const QString name = probeName(command);
        calls.push_back({m.tick, m.infoTimer != nullptr, !m.forwards().empty(), name});
        return answerWith(cannedAnswer(name));
    };
    m.probeRunner = [&](ProbeScripts::Step step, OneShot<QByteArray> answer) {
        const QString name = probeName(step);
        if (!name.isEmpty()) {
            calls.push_back({m.tick, m.infoTimer != nullptr, !m.forwards().empty(), name});
        }
        answer.complete(cannedAnswer(step));
    };
    EXPECT_EQ(TermModel::Pauses{}.tickMs, 1000);
    model->environment.pauses.tickMs = 5; // the injected tick
    runTask(m.startInfoTimer());

    ASSERT_TRUE(m.infoTimer);
    EXPECT_TRUE(m.infoTimer->isActive());
    EXPECT_EQ(m.infoTimer->interval(), 5);
    EXPECT_EQ(m.tick, 0);
    QStringList started;
    for (const Call &c : calls) {
        started << c.probe + (c.forwards ? "+fw" : "");
        EXPECT_FALSE(c.ticking) << c.probe.toStdString();
    }
    EXPECT_EQ(started.join(' ').toStdString(),
              "uname pwd network+fw cpu+fw memory+fw disk+fw top+fw uptime+fw history+fw");
    EXPECT_EQ(m.forwards().size(), 1u);

    const std::size_t oneShots = calls.size();
    ASSERT_TRUE(waitUntil([&] { return m.tick >= 12; }, 60000));
    m.infoTimer->stop();
    std::map<int, std::string> byTick;
    for (std::size_t i = oneShots; i < calls.size(); ++i) {
        EXPECT_TRUE(calls[i].ticking);
        if (calls[i].tick < 12) {
            std::string &line = byTick[calls[i].tick];
            line += (line.empty() ? "" : " ") + calls[i].probe.toStdString();
        }
    }
    const std::map<int, std::string> expected{
        {0, "network cpu memory disk top"}, {2, "network"},     {3, "cpu memory disk"}, {4, "network top"},
        {6, "network cpu memory disk"},     {8, "network top"}, {9, "cpu memory disk"}, {10, "network"},
    };
    EXPECT_EQ(byTick, expected);
    // The answers landed where the status bar and the panel read them.
    EXPECT_EQ(m.uname(), "Linux probe 6.1.0 x86_64 GNU/Linux\n");
    EXPECT_EQ(m.currentDir(), "/home/probe");
    EXPECT_EQ(m.uptime(), "1 天 1 小时");
    EXPECT_EQ(std::vector<QString>(m.history().begin(), m.history().end()), (std::vector<QString>{"cd /", "ls"}));
}

// A failed history read is tried again after a pause, three reads at most;
// an answer, or a host without a history file, ends the reading at once.
TEST_F(ProbesStart, AFailedHistoryReadIsTriedThreeTimesWithAPauseThenGivenUp) {
    struct Case {
        const char *name;
        int failures; // reads that fail before the host answers
        QByteArray answer;
        int reads;
        std::vector<QString> history;
    };
    const std::vector<Case> cases{
        {"every read fails", 1000, "ls\n", 3, {}},
        {"the second read answers", 1, "ls\ncd /\nls\n", 2, {"cd /", "ls"}},
        {"the third read answers", 2, "uptime\n", 3, {"uptime"}},
        {"no history file", 0, "No history file found.\n", 1, {}},
    };
    model->environment.pauses.historyRetryMs = 200;
    TermModel &m = *model;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m.history.assign({});
        std::vector<qint64> at; // ms since the first read
        QElapsedTimer clock;
        clock.start();
        m.commandRunner = [&](const QString &command) {
            EXPECT_EQ(probeName(command), "history");
            at.push_back(clock.elapsed());
            if (static_cast<int>(at.size()) <= c.failures) {
                return failWith("channel refused");
            }
            return answerWith(c.answer);
        };
        auto ended = std::make_shared<bool>(false);
        startDetached(noteEnd(m.getLatestHistory(), ended));
        ASSERT_TRUE(waitUntil([&] { return *ended; }, 60000));
        EXPECT_EQ(static_cast<int>(at.size()), c.reads);
        for (std::size_t i = 1; i < at.size(); ++i) {
            // Timers may fire a little early; never in a tight loop.
            EXPECT_GE(at[i] - at[i - 1], 180) << "read " << i;
        }
        EXPECT_EQ(std::vector<QString>(m.history().begin(), m.history().end()), c.history);
        m.commandRunner = {};
    }
}

// The session keeps its last good memory report when a read comes back blank.
TEST_F(ProbesStart, ABlankMemoryReportLeavesTheLastOneInPlace) {
    TermModel &m = *model;
    std::vector<QByteArray> answers{
        "{\"memory\":{\"total\":1000,\"free\":500,\"used\":250,\"buffcache\":250,\"swapTotal\":0,"
        "\"swapUsed\":0,\"swapFree\":0}}\n",
        "{\"memory\":{\"total\":0,\"free\":0,\"used\":0,\"buffcache\":0,\"swapTotal\":0,"
        "\"swapUsed\":0,\"swapFree\":0}}\n",
        "{}\n"};
    for (const QByteArray &answer : answers) {
        m.probeRunner = [&](ProbeScripts::Step step, OneShot<QByteArray> reply) {
            EXPECT_EQ(step, ProbeScripts::Step::Memory);
            reply.complete(answer);
        };
        runTask(m.getMemoryInfo());
    }
    EXPECT_EQ(m.memory().total, 1000);
    EXPECT_EQ(m.memory().usageHistory, (std::vector<qint64>{25}));
}

// A periodic probe that fails for another reason than a refused channel: the
// network and memory failures escape to the error log while the session that
// asked still stands, and not once it has moved to another connection; the
// CPU, disk and top-process failures are a line on the debug console only.
TEST_F(ProbesStart, AFailedPeriodicProbeGoesWhereItsKindSays) {
    TermModel &m = *model;
    std::shared_ptr<SshClient> reconnected; // set: the session has a new client when the answer comes
    m.probeRunner = [&](ProbeScripts::Step step, OneShot<QByteArray> answer) {
        if (reconnected) {
            m.sshClient = reconnected;
        }
        answer.fail(std::make_exception_ptr(SshError(QStringLiteral("no report: ") + probeName(step))));
    };
    struct Case {
        const char *name;
        QCoro::Task<> (TermModel::*probe)();
        bool escapes;          // while the session stands
        const char *debugLine; // empty: none
        bool stackTrace;       // follows the line
    };
    const Case cases[] = {
        {"network", &TermModel::getNetWorkInfo, true, "", false},
        {"cpu", &TermModel::getCpuInfo, false, "获取 CPU 信息失败: no report: cpu \n ", true},
        {"memory", &TermModel::getMemoryInfo, true, "", false},
        {"disk", &TermModel::getDisk, false, "disk report failed: no report: disk", false},
        {"top", &TermModel::getTopCpuUserProcess, false, "top processes failed: no report: top", false},
    };
    for (const bool moved : {false, true}) {
        for (const Case &c : cases) {
            reconnected = moved ? std::make_shared<SshClient>() : nullptr;
            SCOPED_TRACE(std::string(c.name) + (moved ? " after a reconnect" : ""));
            QString escaped;
            QStringList console;
            {
                ConsoleCapture capture;
                try {
                    runTask((m.*c.probe)());
                } catch (const std::exception &e) {
                    escaped = QString::fromUtf8(e.what());
                }
                console = ConsoleCapture::lines();
            }
            EXPECT_EQ(escaped, c.escapes && !moved ? QStringLiteral("no report: ") + c.name : QString());
            const QString debugLine = QString::fromUtf8(c.debugLine);
            if (debugLine.isEmpty()) {
                EXPECT_TRUE(console.isEmpty()) << console.join('|').toStdString();
            } else {
                ASSERT_EQ(console.size(), 1) << console.join('|').toStdString();
                if (c.stackTrace) {
                    EXPECT_TRUE(console[0].startsWith(debugLine)) << console[0].toStdString();
                    EXPECT_GT(console[0].size(), debugLine.size()) << console[0].toStdString();
                } else {
                    EXPECT_EQ(console[0], debugLine);
                }
            }
        }
    }
}

// A server out of session channels refuses each probe twice: at the start and
// again at the first tick. Each probe, one-shot or periodic, runs again at the
// next tick (once, even where the schedule has it due as well) and then
// reports; none of it is an error for the error log.
TEST_F(ProbesStart, ARefusedProbeRunsAgainAtTheNextTickAndIsNoError) {
    struct Call {
        int tick;
        bool ticking;
        QString probe;
    };
    std::vector<Call> calls;
    std::map<QString, int> runs;
    TermModel &m = *model;
    m.commandRunner = [&](const QString &command) {
        const QString name = probeName(command);
        calls.push_back({m.tick, m.infoTimer != nullptr, name});
        if (++runs[name] <= 2) {
            return refuseChannel();
        }
        return answerWith(cannedAnswer(name));
    };
    m.probeRunner = [&](ProbeScripts::Step step, OneShot<QByteArray> answer) {
        const QString name = probeName(step);
        if (!name.isEmpty()) {
            calls.push_back({m.tick, m.infoTimer != nullptr, name});
            if (++runs[name] <= 2) {
                answer.fail(std::make_exception_ptr(
                    SshChannelRefused(QStringLiteral("the server refused a session channel"))));
                return;
            }
        }
        answer.complete(cannedAnswer(step));
    };
    model->environment.pauses.tickMs = 5;
    runTask(m.startInfoTimer());
    ASSERT_TRUE(waitUntil([&] { return m.tick >= 2; }, 60000));
    m.infoTimer->stop();

    std::map<QString, std::vector<int>> ticksOf; // -1: at the start
    for (const Call &c : calls) {
        if (!c.ticking || c.tick < 2) {
            ticksOf[c.probe].push_back(c.ticking ? c.tick : -1);
        }
    }
    for (const char *probe : {"uname", "pwd", "network", "cpu", "memory", "disk", "top", "uptime", "history"}) {
        EXPECT_EQ(ticksOf[probe], (std::vector<int>{-1, 0, 1})) << probe;
    }
    EXPECT_EQ(m.uname(), "Linux probe 6.1.0 x86_64 GNU/Linux\n");
    EXPECT_EQ(m.currentDir(), "/home/probe");
    EXPECT_EQ(m.uptime(), "1 天 1 小时");
    EXPECT_EQ(m.memory().total, std::optional<qint64>(100));
    EXPECT_EQ(std::vector<QString>(m.history().begin(), m.history().end()), (std::vector<QString>{"cd /", "ls"}));
    const QString log = readAll(errorLogPath());
    EXPECT_TRUE(log.isEmpty()) << log.left(2000).toStdString();
}

// A kind the host has not answered yet is left out of the rounds that follow
// until it answers, so requests never pile up in the probe shell; the other
// kinds go on. A window that began in one round ends first thing in the next,
// before that round begins another window of its kind in the shell.
TEST_F(ProbesStart, AKindThatHasNotAnsweredIsLeftOutUntilItDoes) {
    using Step = ProbeScripts::Step;
    TermModel &m = *model;
    m.commandRunner = [](const QString &command) { return answerWith(cannedAnswer(probeName(command))); };
    std::map<int, std::string> sent; // by tick, -1 before the first
    std::vector<OneShot<QByteArray>> network, cpu;
    m.probeRunner = [&](Step step, OneShot<QByteArray> answer) {
        const int at = m.infoTimer ? m.tick : -1;
        std::string &line = sent[at];
        line += (line.empty() ? "" : " ") + std::string(ProbeScripts::request(step));
        if (step == Step::Network && at == -1) {
            network.push_back(answer); // answered at tick 3
            return;
        }
        if (step == Step::Cpu && at == 0) {
            cpu.push_back(answer); // answered at tick 4
            return;
        }
        if (step == Step::Memory && at == 3) {
            network[0].complete(cannedAnswer(Step::Network));
        }
        if (step == Step::Network && at == 4) {
            cpu[0].complete(cannedAnswer(Step::Cpu));
        }
        answer.complete(cannedAnswer(step));
    };
    model->environment.pauses.tickMs = 5;
    runTask(m.startInfoTimer());
    ASSERT_TRUE(waitUntil([&] { return m.tick >= 9; }, 60000));
    m.infoTimer->stop();
    for (auto it = sent.begin(); it != sent.end();) {
        it = it->first > 8 ? sent.erase(it) : std::next(it);
    }
    const std::map<int, std::string> expected{
        {-1, "network cpu_begin memory disk top_begin"},
        {0, "cpu top cpu_begin memory disk top_begin"}, // no network: the first is unanswered
        {1, "cpu top"},
        // tick 2: no network
        {3, "memory disk"}, // no CPU: tick 0's window end is unanswered
        {4, "network top_begin"},
        {5, "top"},
        {6, "network cpu_begin memory disk"},
        {7, "cpu"},
        {8, "network top_begin"},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(m.cpuGroup().has_value());
}
