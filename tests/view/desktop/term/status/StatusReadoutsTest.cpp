// The status bar's figures from monitor records, edge cases included.
#include "view/desktop/term/status/StatusReadouts.h"

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

CpuGroup cpuAt(double usage) {
    CpuGroup g;
    g.avg.key = "avg";
    g.avg.usage = usage;
    return g;
}

FileSystemInfo disk(const QString &mount, const QString &percent) {
    FileSystemInfo f;
    f.fs = "/dev/x";
    f.mount = mount;
    f.percent = percent;
    return f;
}

NetworkStat nic(std::optional<QString> name, std::vector<RateEntry> history) {
    NetworkStat s;
    s.interface = std::move(name);
    s.history = std::move(history);
    return s;
}

TEST(StatusReadouts, CpuShowsShortestDecimalAndADashBeforeTheFirstSample) {
    struct Case {
        std::optional<CpuGroup> cpu;
        const char *expected;
    };
    const Case cases[] = {
        {std::nullopt, "CPU: -"},      {cpuAt(7), "CPU: 7.0%"},     {cpuAt(0), "CPU: 0.0%"},
        {cpuAt(12.25), "CPU: 12.25%"}, {cpuAt(99.5), "CPU: 99.5%"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusReadouts::cpuText(c.cpu), QString::fromUtf8(c.expected));
    }
}

TEST(StatusReadouts, MemoryPercentIsCutNotRoundedAndZeroWithoutData) {
    struct Case {
        std::optional<qint64> total, used;
        const char *expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "内存: 0% "}, // before the first probe
        {0, 10, "内存: 0% "},
        {100, std::nullopt, "内存: 0% "},
        {3, 2, "内存: 66% "},      // 66.67 cut, not 67
        {1000, 999, "内存: 99% "}, // 99.9 cut, not 100
        {8000000, 8000000, "内存: 100% "},
    };
    for (const Case &c : cases) {
        MemoryModel m;
        m.total = c.total;
        m.used = c.used;
        EXPECT_EQ(StatusReadouts::memoryText(m), QString::fromUtf8(c.expected))
            << c.total.value_or(-1) << " " << c.used.value_or(-1);
    }
}

TEST(StatusReadouts, RootShowsTheDfPercentOfSlashExactly) {
    struct Case {
        const char *name;
        std::vector<FileSystemInfo> disks;
        const char *expected;
    };
    const Case cases[] = {
        {"before the first probe", {}, "文件管理: -"},
        {"no / in the report", {disk("/boot", "12%"), disk("/home", "40%")}, "文件管理: -"},
        {"/ after others", {disk("/boot", "12%"), disk("/", "37%")}, "文件管理: 37%"},
        {"percent kept as given", {disk("/", "100%")}, "文件管理: 100%"},
        {"a mount that only starts with /", {disk("/mnt", "5%"), disk("/", "9%")}, "文件管理: 9%"},
    };
    for (const Case &c : cases) {
        FileSystemData d;
        d.fsSize = c.disks;
        EXPECT_EQ(StatusReadouts::rootText(d), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(StatusReadouts, RatesFollowTheChosenInterfaceAndFallBackToTheFirst) {
    const NetworkStatModel report{{nic("eth0", {{10, 20}, {100, 200}}), nic("eth1", {{3000, 1536.7}}), nic("wg0", {}),
                                   nic(std::nullopt, {{5, 6}})},
                                  std::nullopt};
    struct Case {
        const char *name;
        NetworkStatModel report;
        QString selected;
        const char *up;
        const char *down;
    };
    const Case cases[] = {
        {"before the first probe", {}, "", "0 B/s", "0 B/s"},
        {"nothing chosen: the first, its latest entry", report, "", "200 B/s", "100 B/s"},
        {"chosen", report, "eth1", "1.50 KB/s", "2.93 KB/s"},
        {"chosen but gone: the first", report, "eth9", "200 B/s", "100 B/s"},
        {"name compared exactly", report, "ETH1", "200 B/s", "100 B/s"},
        {"chosen without history", report, "wg0", "0 B/s", "0 B/s"},
        {"fraction cut before formatting", {{nic("lo", {{1023.9, 0.99}})}, std::nullopt}, "", "0 B/s", "1023 B/s"},
    };
    for (const Case &c : cases) {
        const RateEntry r = StatusReadouts::shownRates(c.report, c.selected);
        EXPECT_EQ(StatusReadouts::rateText(r.txRate), QString::fromUtf8(c.up)) << c.name;
        EXPECT_EQ(StatusReadouts::rateText(r.rxRate), QString::fromUtf8(c.down)) << c.name;
    }
    EXPECT_EQ(StatusReadouts::interfaceName(report.networkStat[3]), "unknown");
    EXPECT_EQ(StatusReadouts::interfaceName(report.networkStat[1]), "eth1");
}

} // namespace
