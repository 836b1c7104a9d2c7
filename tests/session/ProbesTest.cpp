// The remote probes: their scripts run here with bash on fake /proc and /sys
// trees (the same files the session sends), the rules the session applies to
// their reports, and the whole chain against the loopback sshd, where the
// remote machine is this one and its reports can be compared with it.
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/common/registry/Registry.h"
#include "emulator/core/Terminal.h"
#include "session/SessionStores.h"
#include "session/SshTestSupport.h"
#include "session/probes/ProbeReports.h"
#include "session/probes/ProbeSchedule.h"
#include "session/probes/ProbeScripts.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <pwd.h>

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

// Runs a probe script as the session sends it, with bash here. `root` becomes
// TOLVEX_PROBE_ROOT (the fake tree); `bin` goes first on PATH (fake tools).
QByteArray runLocally(Script script, const QString &root = {}, const QString &bin = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!root.isEmpty()) {
        env.insert("TOLVEX_PROBE_ROOT", root);
    }
    if (!bin.isEmpty()) {
        env.insert("PATH", bin + ":" + env.value("PATH"));
    }
    p.setProcessEnvironment(env);
    p.start("bash", {"-c", ProbeScripts::text(script)});
    EXPECT_TRUE(p.waitForFinished(120000));
    return p.readAllStandardOutput();
}

std::vector<std::string> keysOf(const MonitorJson &j) {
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
         {Script::Network, Script::Cpu, Script::Memory, Script::Disk, Script::TopProcesses, Script::History}) {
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
        const MonitorJson doc = ProbeReports::document(runLocally(Script::Cpu, root.path(), root.filePath("bin")));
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
        MonitorJson list = MonitorJson::array();
        for (auto [name, bytes] : rx) {
            list.push_back(MonitorJson{{"interface", name}, {"rxBytes", bytes}, {"txBytes", 0}});
        }
        MonitorJson doc{{"networkStat", list}};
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
    const MemoryModel next = ProbeReports::memoryWithHistory(previous, MemoryModel(8000000, 0, 2999999, 0, 0, 0, 0));
    EXPECT_EQ(next.usageHistory, (std::vector<qint64>{2, 3, 4, 5, 6, 7, 8, 9, 10, 37}));
    EXPECT_EQ(next.total, 8000000);
    // A report without totals adds 0 rather than dividing by nothing.
    const MemoryModel blank = ProbeReports::memoryWithHistory({}, MemoryModel::fromJson(MonitorJson::object()));
    EXPECT_EQ(blank.usageHistory, (std::vector<qint64>{0}));
    EXPECT_EQ(MemoryModel::formatSize(blank.total), "0 KB");
}

namespace probes_test {

// A session on the loopback sshd with a quick tick; the remote user is the
// test user on this very machine.
class ProbesLive : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        saved = TermModel::pauses();
        TermModel::pauses() = {0, 0, 0, 250, 50};
        TermModel::knownHostsPathOverride() = QDir(home->path()).filePath("known_hosts");
        SessionPrompts::instance() = {};
        SessionPrompts::instance().verifyHostKey = acceptOnce();
    }
    void TearDown() override {
        model.reset();
        SessionPrompts::instance() = {};
        TermModel::knownHostsPathOverride().clear();
        TermModel::pauses() = saved;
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
        model = std::make_unique<TermModel>(std::make_shared<emu::Terminal>(1000), h, "probes_u", nullptr);
        startDetached(model->reConnect(&sink));
        EXPECT_TRUE(waitUntil([&] { return model->connectionState() == TermModel::Connected && model->session; }, 60000));
        return *model;
    }

    std::unique_ptr<TempHome> home;
    TermModel::Pauses saved;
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
    TermModel::pauses().tickMs = 10;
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
    const std::vector<std::pair<Script, const char *>> scripts{
        {Script::Network, "network"}, {Script::Cpu, "cpu"},          {Script::Memory, "memory"},
        {Script::Disk, "disk"},       {Script::TopProcesses, "top"}, {Script::History, "history"},
    };
    for (const auto &[script, name] : scripts) {
        if (command == ProbeScripts::text(script)) {
            return name;
        }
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
        saved = TermModel::pauses();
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
        TermModel::pauses() = saved;
        closeSessionStores();
        home.reset();
    }

    std::unique_ptr<TempHome> home;
    TermModel::Pauses saved;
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
    EXPECT_EQ(TermModel::Pauses{}.tickMs, 1000);
    TermModel::pauses().tickMs = 5; // the injected tick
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
    TermModel::pauses().historyRetryMs = 200;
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
    TermModel::pauses().tickMs = 5;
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
