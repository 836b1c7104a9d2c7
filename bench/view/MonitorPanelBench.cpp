// Time from a probe report's arrival (the JSON text) to the monitor panel
// repainted: parse, store in the session, rebuild, paint the whole panel.
// Usage: monitor_panel_bench [screenshot.png]   (QT_QPA_PLATFORM=offscreen)
#include "core/common/theme/CustomAppTheme.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/widget/monitor/CpuInfoWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tolvex;

namespace {
Json cpuDoc(int i) {
    Json d;
    d["timestamp"] = 1700000000 + i;
    auto core = [&](double usage) {
        return Json{{"user", usage * 0.6}, {"system", usage * 0.3}, {"idle", 100 - usage}, {"usage", usage}};
    };
    d["avg"] = core(20 + (i * 7) % 50);
    for (int c = 0; c < 8; ++c) {
        d["cpu" + std::to_string(c)] = core((i * 13 + c * 11) % 100);
    }
    return d;
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    auto host = std::make_shared<HostModel>();
    host->username = "admin";
    host->ipAddress = "192.168.1.20";
    auto session = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(100), host, "bench",
                                               std::make_shared<emu::TerminalController>());
    const std::string memory =
        R"({"memory": {"total": 16318464, "free": 2210304, "used": 7340032, "buffcache": 6768128, "swapTotal": 4194304, "swapUsed": 524288, "swapFree": 3670016}})";
    const std::string disks =
        R"({"fsSize": [{"fs": "/dev/nvme0n1p2", "type": "ext4", "size": "479152840", "available": "96820344", "percent": "80%", "mount": "/"},
                        {"fs": "/dev/nvme0n1p1", "type": "vfat", "size": "523248", "available": "511704", "percent": "3%", "mount": "/boot/efi"},
                        {"fs": "/dev/sdb1", "type": "xfs", "size": "1952559676", "available": "195255967", "percent": "91%", "mount": "/srv/backup"}]})";
    const std::string top =
        R"({"top_processes": [
            {"pid": 2231, "name": "postgres", "cpu": 86.4, "mem": 12.1, "mem_usage": 1974272, "state": "R", "user": "postgres"},
            {"pid": 1187, "name": "nginx", "cpu": 54.2, "mem": 1.3, "mem_usage": 212992, "state": "S", "user": "www-data"},
            {"pid": 9120, "name": "node", "cpu": 21.0, "mem": 4.8, "mem_usage": 783360, "state": "S", "user": "app"},
            {"pid": 412, "name": "systemd-journald", "cpu": 2.5, "mem": 0.6, "state": "S", "user": "root"},
            {"pid": 77, "name": "kworker/3:1", "cpu": 0.4, "mem": 0.0, "state": "I", "user": "root"}]})";
    session->uptime.set(QStringLiteral("12 天 3 小时 41 分钟"));
    session->memory.set(MemoryModel::fromJson(Json::parse(memory)));
    session->fileSystemData.set(FileSystemData::fromJson(Json::parse(disks)));
    session->topProcesses.set(TopProcesses::fromJson(Json::parse(top)));

    CpuInfoWidget panel(session);
    panel.resize(400, 900);
    panel.show();
    QTest::qWaitForWindowExposed(&panel);

    std::vector<double> ms;
    std::map<QString, std::vector<CpuUsagePoint>> history;
    for (int i = 0; i < 300; ++i) {
        const std::string cpuText = cpuDoc(i).dump();
        QElapsedTimer t;
        t.start();
        const CpuGroup group = CpuGroup::fromJson(Json::parse(cpuText));
        session->cpuGroup.set(group);
        auto h = session->cpuHistory();
        auto push = [&](const CpuCore &c) {
            auto &pts = h[c.key];
            pts.push_back({1700000000 + i * 3, c.usage});
            if (pts.size() > 60) {
                pts.erase(pts.begin());
            }
        };
        push(group.avg);
        for (const auto &c : group.cores) {
            push(c);
        }
        session->cpuHistory.set(h);
        panel.repaint(); // paints the whole panel now, children included
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "report to repainted panel, %zu CPU reports (9 series, up to 60 points): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
        ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    if (argc > 1) {
        QTest::qWait(800); // the bars' and disk bars' glide ends
        panel.grab().save(QString::fromLocal8Bit(argv[1]));
        std::printf("screenshot: %s\n", argv[1]);
    }
    return 0;
}
