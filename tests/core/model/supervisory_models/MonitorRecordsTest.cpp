#include "core/model/supervisory_models/CpuModels.h"
#include "core/model/supervisory_models/FileSystemData.h"
#include "core/model/supervisory_models/MemoryModel.h"
#include "core/model/supervisory_models/NetworkStatModel.h"
#include "core/model/supervisory_models/TopProcesses.h"

#include <gtest/gtest.h>

using namespace tolvex;
using namespace std::chrono_literals;

namespace {
Json J(const char *text) { return Json::parse(text); }
} // namespace

TEST(CpuGroup, ReadsAverageAndCoresInDocumentOrder) {
    auto g = CpuGroup::fromJson(J(R"({"timestamp": 17, "cpu1": {"user": 1, "system": 2, "idle": 3, "usage": 4.5},
        "avg": {"user": 1.5, "system": 0, "idle": 98, "usage": 2}, "cpufreq": {"user": 0, "system": 0, "idle": 0,
        "usage": 0}, "cpu0": {"user": 0, "system": 0, "idle": 0, "usage": 9}, "cpucount": 4})"));
    EXPECT_EQ(g.avg.key, "avg");
    EXPECT_DOUBLE_EQ(g.avg.user, 1.5);
    ASSERT_EQ(g.cores.size(), 3u);
    EXPECT_EQ(g.cores[0].key, "cpu1");
    EXPECT_DOUBLE_EQ(g.cores[0].usage, 4.5);
    EXPECT_EQ(g.cores[1].key, "cpufreq");
    EXPECT_EQ(g.cores[2].key, "cpu0");
    for (const char *bad :
         {R"({"timestamp": 1})", R"({"timestamp": 1.5, "avg": {"user":1,"system":1,"idle":1,"usage":1}})",
          R"({"avg": {"user":1,"system":1,"idle":1,"usage":1}})",
          R"({"timestamp": 1, "avg": {"user":1,"system":1,"idle":1,"usage":1}, "cpu0": {"user":1}})",
          R"({"timestamp": 1, "avg": {"user":"1","system":1,"idle":1,"usage":1}})"}) {
        EXPECT_THROW(CpuGroup::fromJson(J(bad)), MonitorParseError) << bad;
    }
}

TEST(MemoryModel, ReadsIntegersOnlyAndNeverFails) {
    auto m = MemoryModel::fromJson(J(R"({"memory": {"total": 8000000, "free": 1.5, "used": 2999999, "buffcache": "9",
        "swapTotal": 0, "swapUsed": null}})"));
    EXPECT_EQ(m.total, 8000000);
    EXPECT_FALSE(m.free);
    EXPECT_FALSE(m.buffCache);
    EXPECT_FALSE(m.swapUsed);
    EXPECT_EQ(m.usedPercent(), 37);
    auto none = MemoryModel::fromJson(J(R"({"other": 1})"));
    EXPECT_FALSE(none.total);
    EXPECT_EQ(none.usedPercent(), 0);
    EXPECT_EQ(MemoryModel::formatSize(none.total), "0 KB");
    EXPECT_FALSE(MemoryModel::fromJson(J(R"({"memory": 3})")).used);
    EXPECT_EQ(MemoryModel(0, 0, 0, 0, 0, 0, 0).usedPercent(), 0);
    EXPECT_EQ(none.toJson().dump(),
              R"({"total":0,"free":0,"used":0,"buffcache":0,"swapTotal":0,"swapUsed":0,"swapFree":0})");
    EXPECT_EQ(m.toString(), "MemoryModel(total: 8000000, free: null, used: 2999999, buffCache: null, swapTotal: 0, "
                            "swapUsed: null, swapFree: null)");
    MemoryModel h;
    for (int i = 0; i < 11; ++i) {
        h.addUsage(i);
    }
    EXPECT_EQ(h.usageHistory, (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(SizeFormatters, StepAtEachUnit) {
    const std::pair<qint64, const char *> kib[] = {
        {1023, "1023 KB"}, {1024, "1.00 MB"}, {1048575, "1024.00 MB"}, {1048576, "1.00 GB"}, {-5, "-5 KB"}};
    for (auto [v, text] : kib) {
        EXPECT_EQ(MemoryModel::formatSize(v), text);
    }
    const std::pair<qint64, const char *> bytes[] = {
        {0, "0 B"},           {1023, "1023 B"},           {1024, "1.00 KB"},       {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"}, {1073741823, "1024.00 MB"}, {1073741824, "1.00 GB"}, {1536, "1.50 KB"}};
    for (auto [v, text] : bytes) {
        EXPECT_EQ(SizeFormatter::formatSize(v), text);
    }
}

TEST(FileSystemData, ToleratesBadEntriesAndFindsRoot) {
    auto d = FileSystemData::fromJson(J(R"({"fsSize": [
        {"fs": "/dev/sda1", "type": "ext4", "size": "1000", "available": "-", "percent": "45%", "mount": "/boot"},
        {"fs": 7, "type": "x", "size": "5", "mount": "/"},
        {"fs": "/dev/sda2", "size": 12, "available": "3.5", "mount": "/home"}]})"));
    ASSERT_EQ(d.fsSize.size(), 3u);
    EXPECT_EQ(d.fsSize[0].size, 1000);
    EXPECT_EQ(d.fsSize[0].available, 0);
    EXPECT_EQ(d.fsSize[0].percent, "45%");
    EXPECT_EQ(d.fsSize[1].mount, ""); // a number as a name empties the entry
    EXPECT_EQ(d.fsSize[1].size, 0);
    EXPECT_EQ(d.fsSize[2].size, 12);
    EXPECT_EQ(d.fsSize[2].type, "");
    EXPECT_FALSE(d.getRoot());
    EXPECT_TRUE(FileSystemData::fromJson(J(R"({"fsSize": {"a": 1}})")).fsSize.empty());
    EXPECT_TRUE(FileSystemData::fromJson(J(R"({"fsSize": [1]})")).fsSize.empty());
    EXPECT_TRUE(FileSystemData::fromJson(J(R"({"fsSize": null})")).fsSize.empty());
    auto r =
        FileSystemData::fromJson(J(R"({"fsSize": [{"mount": "/home"}, {"mount": "/", "fs": "a"}, {"mount": "/"}]})"));
    ASSERT_TRUE(r.getRoot());
    EXPECT_EQ(r.getRoot()->fs, "a");
    EXPECT_EQ(FileSystemData::fromJson(J(R"({"fsSize": [{"fs": "a", "size": "2"}]})")).toJson().dump(),
              R"({"fsSize":[{"fs":"a","type":"","size":2,"available":0,"percent":"","mount":""}]})");
}

TEST(NetworkStatModel, RatesAndHistoriesAcrossReports) {
    auto report = [](qint64 rx, qint64 tx) {
        return NetworkStatModel::fromJson(
            Json{{"networkStat",
                         Json::array({Json{{"interface", "eth0"}, {"rxBytes", rx}, {"txBytes", tx}}})}});
    };
    auto first = report(1000, 100);
    EXPECT_TRUE(first.networkStat[0].history.empty());
    auto second = report(5000, 50); // the sent counter went down: reset
    second.updateRates(first, 2s);
    ASSERT_EQ(second.networkStat[0].history.size(), 1u);
    EXPECT_EQ(second.networkStat[0].history[0], (RateEntry{2000.0, 0.0}));

    NetworkStatModel prev = second;
    for (int i = 0; i < 11; ++i) {
        auto next = report(5000 + (i + 1) * 200, 50);
        next.updateRates(prev, 2s);
        prev = next;
    }
    ASSERT_EQ(prev.networkStat[0].history.size(), 10u);
    EXPECT_EQ(prev.networkStat[0].history.back(), (RateEntry{100.0, 0.0}));

    // No counters: nothing added, the previous history kept.
    auto blank = NetworkStatModel::fromJson(J(R"({"networkStat": [{"interface": "eth0"}]})"));
    blank.updateRates(prev, 2s);
    EXPECT_EQ(blank.networkStat[0].history, prev.networkStat[0].history);
    // A new interface counts from 0.
    auto fresh =
        NetworkStatModel::fromJson(J(R"({"networkStat": [{"interface": "wg0", "rxBytes": 10, "txBytes": 4}]})"));
    fresh.updateRates(prev, 2s);
    EXPECT_EQ(fresh.networkStat[0].history, (std::vector<RateEntry>{{5.0, 2.0}}));

    auto bad =
        NetworkStatModel::fromJson(J(R"({"networkStat": [{"interface": 3, "rxBytes": 1}, {"interface": "lo"}]})"));
    ASSERT_EQ(bad.networkStat.size(), 2u);
    EXPECT_FALSE(bad.networkStat[0].interface);
    EXPECT_FALSE(bad.networkStat[0].rxBytes);
    EXPECT_TRUE(NetworkStatModel::fromJson(J(R"({"networkStat": 5})")).networkStat.empty());
    EXPECT_EQ(bad.networkStat[0].toJson().dump(), R"({"interface":"unknown","rxBytes":0,"txBytes":0,"history":[]})");
}

TEST(TopProcesses, StrictReportAndCommandLines) {
    auto t = TopProcesses::fromJson(J(R"({"top_processes": [
        {"pid": 1, "name": "init", "cpu": 1, "mem": 0.5, "cmd64": "L3NiaW4vaW5pdA==", "cmd_b64": "eA==", "user": null},
        {"pid": 2, "name": "b", "cpu": 0.1, "mem": 0, "cmd64": null, "cmd_b64": "eA==", "threads": 3},
        {"pid": 3, "name": "c", "cpu": 0, "mem": 0}]})"));
    ASSERT_EQ(t.top_processes.size(), 3u);
    EXPECT_EQ(t.top_processes[0].decodedCmd(), "/sbin/init");
    EXPECT_EQ(t.top_processes[1].decodedCmd(), "x");
    EXPECT_EQ(t.top_processes[1].threads, 3);
    EXPECT_EQ(t.top_processes[2].decodedCmd(), "");
    TopProcess p;
    p.cmd64 = "not base64!";
    EXPECT_EQ(p.decodedCmd(), QString::fromUtf8("[解析失败]"));
    p.cmd64 = QString::fromLatin1(QByteArray("\xff\xfe").toBase64());
    EXPECT_EQ(p.decodedCmd(), QString::fromUtf8("[解析失败]"));
    for (const char *bad : {R"({"top_processes": [{"pid": "1", "name": "a", "cpu": 0, "mem": 0}]})",
                            R"({"top_processes": [{"pid": 1, "name": "a", "cpu": 0}]})",
                            R"({"top_processes": [{"pid": 1, "name": "a", "cpu": 0, "mem": 0, "ppid": 1.5}]})",
                            R"({"top_processes": {}})", R"({})"}) {
        EXPECT_THROW(TopProcesses::fromJson(J(bad)), MonitorParseError) << bad;
    }
    const auto j = t.top_processes[2].toJson();
    EXPECT_EQ(j.size(), 14u);
    EXPECT_TRUE(j.at("cmd64").is_null());
}
