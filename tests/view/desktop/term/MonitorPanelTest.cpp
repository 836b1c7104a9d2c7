#include "TermFixture.h"
#include "support/ManualAnimationClock.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/TermPage.h"
#include "view/desktop/term/status/StatusBarItem.h"
#include "view/desktop/term/status/SupervisoryControl.h"
#include "view/desktop/term/widget/monitor/CpuInfoWidget.h"
#include "view/desktop/term/widget/monitor/CpuUsageHistoryChart.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"
#include "view/desktop/term/widget/monitor/ProcessMonitorTable.h"
#include "view/desktop/term/widget/monitor/SmoothProgressBar.h"
#include "view/desktop/term/widget/monitor/StorageInfoCard.h"

#include "view/desktop/hosts/HostsWiring.h"

#include <QClipboard>
#include <cmath>
#include <QDateTime>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>
#include <QScrollArea>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QMessageBox>
#include <QPushButton>
#include <QSplineSeries>
#include <QTest>
#include <QVariantAnimation>

#include <algorithm>
#include <stdexcept>

namespace tolvex::test {
namespace {

TEST(MonitorTextsTest, DiskColoursAndRoundedSizes) {
    struct Case {
        qint64 size, available;
        const char *colour;
        const char *sizes; // used " / " size
    };
    const std::vector<Case> cases{
        {1000000, 50000, "#FF2E63", "927.7 MB / 976.6 MB"}, // r = 0.95
        {1000, 100, "#FF2E63", "900 KB / 1000 KB"},         // r exactly 0.9
        {1000, 200, "#FF4500", "800 KB / 1000 KB"},         // r exactly 0.8
        {1000, 400, "#FFA500", "600 KB / 1000 KB"},
        {1000, 600, "#FFFF66", "400 KB / 1000 KB"},
        {1000, 800, "#00FF7F", "200 KB / 1000 KB"},
        {100, 81, "#00FA9A", "19 KB / 100 KB"},           // r = 0.19
        {0, 0, "#00FA9A", "0 KB / 0 KB"},                 // r undefined
        {1000, 2000, "#00FA9A", "-1000 KB / 1000 KB"},    // more free than the size
        {2097152, 1048576, "#FFFF66", "1.0 GB / 2.0 GB"}, // r = 0.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.available);
        EXPECT_EQ(MonitorTexts::diskColor(MonitorTexts::usedRatio(c.size, c.available)).name().toUpper(),
                  QString::fromLatin1(c.colour));
        EXPECT_EQ(MonitorTexts::formatKBRounded(c.size - c.available) + " / " + MonitorTexts::formatKBRounded(c.size),
                  QString::fromUtf8(c.sizes));
    }
    const std::vector<std::pair<qint64, const char *>> sizes{
        {0, "0 KB"}, {1023, "1023 KB"}, {1024, "1.0 MB"}, {1048575, "1024.0 MB"}, {1048576, "1.0 GB"}, {-5, "-5 KB"}};
    for (const auto &[kib, text] : sizes) {
        EXPECT_EQ(MonitorTexts::formatKBRounded(kib), QString::fromLatin1(text)) << kib;
    }
}

TEST(MonitorTextsTest, ProcessCellsStatesAndSizes) {
    struct Case {
        std::optional<qint64> memUsage;
        double mem;
        double cpu;
        const char *memText;
        const char *cpuText;
        const char *cpuColour;
        const char *memColour;
    };
    const std::vector<Case> cases{
        {2048, 1.0, 50.0, "2.0M", "50.0%", "#43A047", "#43A047"},
        {123456, 51.0, 80.0, "123.5M", "80.0%", "#FB8C00", "#FB8C00"},
        {std::nullopt, 3.2, 80.1, "3.2%", "80.1%", "#E53935", "#43A047"},
        {std::nullopt, 90.0, 0.0, "90.0%", "0.0%", "#43A047", "#E53935"},
    };
    for (const Case &c : cases) {
        TopProcess p;
        p.mem_usage = c.memUsage;
        p.mem = c.mem;
        p.cpu = c.cpu;
        SCOPED_TRACE(c.memText);
        EXPECT_EQ(MonitorTexts::processMemory(p), c.memText);
        EXPECT_EQ(MonitorTexts::processCpu(p), c.cpuText);
        EXPECT_EQ(MonitorTexts::loadColor(p.cpu).name().toUpper(), c.cpuColour);
        EXPECT_EQ(MonitorTexts::loadColor(p.mem).name().toUpper(), c.memColour);
    }

    struct State {
        std::optional<QString> state;
        const char *colour;
        const char *meaning;
    };
    const std::vector<State> states{
        {"S", "#1E88E5", "睡眠中"},
        {"sleeping", "#1E88E5", "睡眠中"},
        {"R", "#43A047", "运行中"},
        {"D", "#FB8C00", "磁盘睡眠"},
        {"t", "#8E24AA", "已停止"},
        {"Z", "#E53935", "僵尸进程"},
        {"tracing stop", "#9E9E9E", "被跟踪/停止"},
        {"X", "#9E9E9E", "已终止"},
        {"x (dead)", "#9E9E9E", "已终止"},
        {"K", "#9E9E9E", "唤醒后终止"},
        {"W", "#9E9E9E", "正在唤醒"},
        {"P", "#9E9E9E", "已挂起"},
        {"I", "#9E9E9E", "未知状态"},
        {std::nullopt, "#9E9E9E", "未知状态"},
    };
    for (const State &s : states) {
        SCOPED_TRACE(s.state.value_or("(absent)").toStdString());
        EXPECT_EQ(MonitorTexts::stateColor(s.state).name().toUpper(), s.colour);
        EXPECT_EQ(MonitorTexts::stateMeaning(s.state), QString::fromUtf8(s.meaning));
    }

    const std::vector<std::pair<std::optional<qint64>, const char *>> bytes{
        {std::nullopt, "0 B"}, {1023, "1023 B"},          {1024, "1.0 KB"},      {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},   {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto &[b, text] : bytes) {
        EXPECT_EQ(MonitorTexts::byteSize(b), text) << b.value_or(-1);
    }

    const std::vector<std::pair<double, const char *>> percents{{7, "7.0"},   {35, "35.0"}, {12.25, "12.25"},
                                                                {0.1, "0.1"}, {0, "0.0"},   {100, "100.0"}};
    for (const auto &[v, text] : percents) {
        EXPECT_EQ(MonitorTexts::cpuPercent(v), text) << v;
    }
    const std::vector<std::pair<std::optional<int>, const char *>> latencies{
        {std::nullopt, "- ms"}, {-1, "- ms"}, {0, "- ms"}, {1, "1 ms"}, {23, "23 ms"}};
    for (const auto &[ms, text] : latencies) {
        EXPECT_EQ(MonitorTexts::latency(ms), text) << ms.value_or(-99);
    }
}

TEST(MonitorTextsTest, FullDetailsTextKeepsEveryLineAndTheCommandAsDecoded) {
    TopProcess p;
    p.pid = 4242;
    p.name = "nginx";
    p.cpu = 12.34;
    p.mem = 1.5;
    p.mem_usage = 2048;
    p.cmd64 = QString::fromLatin1(QByteArray("nginx -g daemon\n").toBase64());
    p.state = "S";
    p.user = "www";
    p.read_bytes = 1048576;
    EXPECT_EQ(MonitorTexts::processDetails(p), QStringLiteral("进程详情: nginx\n"
                                                              "PID: 4242\n"
                                                              "用户: www\n"
                                                              "父进程ID: 未知\n"
                                                              "内存使用: 2.0M\n"
                                                              "CPU 使用: 12.3%\n"
                                                              "状态: S\n"
                                                              "线程数: 未知\n"
                                                              "命令行: nginx -g daemon\n\n"
                                                              "执行路径: 未知\n"
                                                              "I/O读取流量: 1.0 MB\n"
                                                              "I/O写入流量: 0 B\n"
                                                              "文件描述符数量: 未知\n"));
}

TEST(MonitorTextsTest, ChartSeriesPutTheAverageFirstThenKeysInCharacterOrder) {
    std::map<QString, std::vector<CpuUsagePoint>> history;
    for (int i = 0; i < 12; ++i) {
        history[QStringLiteral("cpu%1").arg(i)] = {{100, double(i)}};
    }
    history["avg"] = {{100, 50}};
    QStringList keys;
    for (const auto &[k, pts] : MonitorTexts::chartSeries(history)) {
        keys << k;
    }
    EXPECT_EQ(keys.join(','), "avg,cpu0,cpu1,cpu10,cpu11,cpu2,cpu3,cpu4,cpu5,cpu6,cpu7,cpu8,cpu9");
    EXPECT_EQ(MonitorTexts::paletteColor("cpu7"), MonitorTexts::paletteColor(QString("cpu") + "7"));
}

TEST(SmoothProgressBarTest, AnimatesFromThePreviousFractionOnlyWhenItChanges) {
    SmoothProgressBar bar(0.2, "a", Qt::blue);
    EXPECT_EQ(bar.oldPercent(), 0.2);
    EXPECT_EQ(bar.shownFraction(), 0.2);
    EXPECT_FALSE(bar.animating());
    bar.setValues(0.6, "b", Qt::blue, std::nullopt);
    EXPECT_EQ(bar.oldPercent(), 0.2);
    EXPECT_TRUE(bar.animating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.animating(); }, 30000));
    EXPECT_DOUBLE_EQ(bar.shownFraction(), 0.6);
    bar.setValues(0.6, "c", Qt::blue, std::nullopt); // same fraction: no new animation
    EXPECT_FALSE(bar.animating());
    EXPECT_EQ(bar.oldPercent(), 0.2);
    EXPECT_EQ(bar.label(), "c");
    bar.setValues(1.7, "d", Qt::blue, std::nullopt); // drawn held to 0..1
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar.animating(); }, 30000));
    EXPECT_DOUBLE_EQ(bar.shownFraction(), 1.0);
}

// A change of the fraction is drawn only in the frames where the fill's edge
// moves by half a pixel or more: a small change takes a few paints, a large
// one still glides through the fractions between.
TEST(SmoothProgressBarTest, PaintsOnlyTheFramesThatMoveTheEdge) {
    SmoothProgressBar bar(0.45, "a", Qt::blue);
    bar.resize(160, SmoothProgressBar::kHeight);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    std::vector<double> drawn;
    PaintRecorder paints(&bar);
    class AtPaint : public QObject {
    public:
        AtPaint(SmoothProgressBar *b, std::vector<double> *out) : _bar(b), _out(out) { b->installEventFilter(this); }
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) {
                _out->push_back(_bar->shownFraction());
            }
            return false;
        }
        SmoothProgressBar *_bar;
        std::vector<double> *_out;
    } atPaint(&bar, &drawn);

    bar.setValues(0.46, "a", Qt::blue, std::nullopt); // 1.6 pixels
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.animating(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_GE(paints.count(), 1);
    EXPECT_LE(paints.count(), 5); // three half-pixel steps, the end, and the new values themselves
    EXPECT_DOUBLE_EQ(bar.shownFraction(), 0.46);

    drawn.clear();
    bar.setValues(0.95, "a", Qt::blue, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.animating(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](double f) { return f > 0.5 && f < 0.9; }))
        << drawn.size() << " paints";
    EXPECT_DOUBLE_EQ(bar.shownFraction(), 0.95);
}

// A new CPU sample moves the lines over 150 ms in three drawn steps, not one
// redraw of every line and area per display frame; then nothing repaints.
// Keeps a manual clock ticking between changes, so an animation that starts
// later counts its time from its start, not from the last tick.
class TickingClock : public ManualAnimationClock {
public:
    TickingClock() {
        _ticking.setDuration(1000000);
        _ticking.setStartValue(0.0);
        _ticking.setEndValue(1.0);
        _ticking.start();
    }

private:
    QVariantAnimation _ticking;
};

TEST(CpuUsageHistoryChartTest, AChangeIsDrawnInThreeStepsThenTheChartRests) {
    TickingClock clock;
    CpuUsageHistoryChart chart;
    chart.resize(340, 150);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const qint64 t0 = 1700000000;
    chart.setSeries({{"avg", {{t0, 10.0}, {t0 + 3, 20.0}}}, {"cpu0", {{t0, 30.0}, {t0 + 3, 40.0}}}});
    clock.advanceFrames(30);
    PaintRecorder paints(chart.viewport());
    // The series' items redo their geometry on each replace: they take the points once a change has ended.
    int replaced = 0;
    QObject::connect(chart.lines().series[0], &QXYSeries::pointsReplaced, &chart, [&] { ++replaced; });
    chart.setSeries({{"avg", {{t0, 10.0}, {t0 + 3, 20.0}, {t0 + 6, 80.0}}},
                     {"cpu0", {{t0, 30.0}, {t0 + 3, 40.0}, {t0 + 6, 0.0}}}});
    ASSERT_EQ(chart.shownPoints(0).size(), 3);
    // The new point rises from where the line ended.
    EXPECT_DOUBLE_EQ(chart.shownPoints(0)[2].y(), 20.0);
    clock.advanceFrames(6); // about 90 of 150 ms
    const double mid = chart.shownPoints(0)[2].y();
    EXPECT_GT(mid, 20.0);
    EXPECT_LT(mid, 80.0);
    EXPECT_GT(chart.shownPoints(1)[2].y(), 0.0);
    EXPECT_EQ(replaced, 0);
    clock.advanceFrames(30);
    EXPECT_DOUBLE_EQ(chart.shownPoints(0)[2].y(), 80.0);
    ASSERT_EQ(chart.lines().series[0]->count(), 3);
    EXPECT_DOUBLE_EQ(chart.lines().series[0]->at(2).y(), 80.0);
    EXPECT_DOUBLE_EQ(chart.lines().series[1]->at(2).y(), 0.0);
    EXPECT_EQ(replaced, 1);
    EXPECT_GE(paints.count(), 2);
    EXPECT_LE(paints.count(), CpuUsageHistoryChart::kAnimationSteps + 1);
    paints.clear();
    clock.advanceFrames(60);
    EXPECT_EQ(paints.count(), 0);
}

// Between two samples the smoothed line stays within their values: it does
// not overshoot 100 % after a climb, or dip under 0, and it goes through
// every sample.
TEST(CpuUsageHistoryChartTest, TheSmoothedLineStaysWithinTheSamples) {
    const std::vector<std::vector<double>> cases{
        {0, 100, 100, 100}, {50, 100, 0, 100, 50}, {100, 0, 0, 5}, {10, 40, 90, 100}, {30}, {0, 100},
    };
    for (const auto &values : cases) {
        QPolygonF pts;
        for (std::size_t i = 0; i < values.size(); ++i) {
            pts << QPointF(double(i) * 10, values[i]);
        }
        SCOPED_TRACE(::testing::PrintToString(values));
        const QPainterPath line = CpuUsageHistoryChart::smoothCurve(pts);
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        for (int k = 0; k <= 400; ++k) {
            const double y = line.pointAtPercent(k / 400.0).y();
            EXPECT_GE(y, *lo - 1e-9) << "at " << k;
            EXPECT_LE(y, *hi + 1e-9) << "at " << k;
        }
        QPolygonF ends; // where the path's pieces begin and end
        for (int e = 0; e < line.elementCount(); ++e) {
            if (line.elementAt(e).type == QPainterPath::MoveToElement) {
                ends << QPointF(line.elementAt(e));
            } else if (line.elementAt(e).type == QPainterPath::CurveToElement) {
                ends << QPointF(line.elementAt(e + 2));
            }
        }
        EXPECT_EQ(ends, pts);
    }
}

// A line at 100 % is drawn as wide as one at 50 %: the chart's edge does not cut it.
TEST(CpuUsageHistoryChartTest, ALineAtTheTopIsDrawnWhole) {
    const qint64 t0 = 1700000000;
    auto inkAt = [&](double usage) {
        CpuUsageHistoryChart chart;
        chart.resize(340, 150);
        chart.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chart));
        chart.setSeries({{"avg", {{t0, usage}, {t0 + 3, usage}, {t0 + 6, usage}}}});
        QCoreApplication::processEvents();
        const QImage shot = chart.viewport()->grab().toImage();
        QChart *c = chart.chart();
        const QPointF at = chart.mapFromScene(
            c->mapToScene(c->mapToPosition(QPointF(double(t0 + 3), usage), chart.lines().series[0])));
        const int x = int(at.x());
        const int y = int(std::lround(at.y()));
        const QColor plain = shot.pixelColor(x, std::min(shot.height() - 1, y + 8));
        double ink = 0;
        for (int row = y - 4; row <= y + 4; ++row) {
            if (row < 0 || row >= shot.height()) {
                continue;
            }
            const QColor p = shot.pixelColor(x, row);
            ink += std::abs(p.redF() - plain.redF()) + std::abs(p.greenF() - plain.greenF()) +
                   std::abs(p.blueF() - plain.blueF());
        }
        return ink;
    };
    const double top = inkAt(100);
    const double middle = inkAt(50);
    ASSERT_GT(middle, 0.5);
    EXPECT_GT(top, 0.85 * middle) << top << " at 100 %, " << middle << " at 50 %";
}

// A step draws again only the part it changed: the picture after a change
// drawn in steps is the picture of the new data drawn at once.
TEST(CpuUsageHistoryChartTest, AChangeDrawnInStepsEndsAsTheNewDataDrawnWhole) {
    TickingClock clock;
    const qint64 t0 = 1700000000;
    CpuUsageHistoryChart::Series before;
    CpuUsageHistoryChart::Series after;
    for (const char *key : {"avg", "cpu0", "cpu1"}) {
        std::vector<CpuUsagePoint> points;
        for (int i = 0; i < 20; ++i) {
            points.push_back({t0 + 3 * i, 10.0 + std::fmod(i * 37.0 + key[3] * 11.0, 80.0)});
        }
        before.emplace_back(key, points);
        // The newest point moves, the rest stand: the times and the range are unchanged.
        points.back().usage = 95.0 - points.back().usage;
        after.emplace_back(key, points);
    }
    CpuUsageHistoryChart stepped;
    CpuUsageHistoryChart whole;
    for (CpuUsageHistoryChart *chart : {&stepped, &whole}) {
        chart->resize(340, 150);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart));
    }
    stepped.setSeries(before);
    clock.advanceFrames(30);
    (void)stepped.viewport()->grab();
    stepped.setSeries(after);
    for (int i = 0; i < 30; ++i) {
        clock.advanceFrames(1);
        (void)stepped.viewport()->grab(); // each step drawn, as the window would
    }
    whole.setSeries(after);
    clock.advanceFrames(30);
    const QImage a = stepped.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = whole.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8 || std::abs(qAlpha(p) - qAlpha(q)) > 8) {
                ++differing;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Reports as the probes print them.
const char *const kCpuReport =
    R"({"timestamp": 1700000000, "avg": {"user": 20.0, "system": 10.5, "idle": 65, "usage": 35.0},
        "cpu0": {"user": 30, "system": 5, "idle": 60, "usage": 35}, "cpu1": {"user": 10, "system": 6, "idle": 70, "usage": 7}})";
const char *const kMemoryReport =
    R"({"memory": {"total": 8192000, "free": 1000000, "used": 3690000, "buffcache": 3502000, "swapTotal": 2097152, "swapUsed": 1024, "swapFree": 2096128}})";
const char *const kDiskReport =
    R"({"fsSize": [{"fs": "/dev/sda1", "type": "ext4", "size": "1000000", "available": "50000", "percent": "95%", "mount": "/"},
                   {"fs": "/dev/sda2", "type": "ext4", "size": "1000", "available": "200", "percent": "80%", "mount": "/home"},
                   {"fs": "/dev/sdb1", "type": "xfs", "size": "100", "available": "81", "percent": "19%", "mount": "/data"}]})";
const char *const kTopReport =
    R"({"top_processes": [
        {"pid": 4242, "name": "nginx", "cpu": 80.1, "mem": 3.2, "state": "S", "user": "www", "cmd64": "bmdpbng=", "threads": 4},
        {"pid": 17, "name": "a\"b\\c", "cpu": 50, "mem": 60.5, "mem_usage": 2048, "state": "I"}]})";

Json monitorDoc(const char *text) { return Json::parse(text); }

class MonitorPanelTest : public TermFixture {
protected:
    std::shared_ptr<TermModel> addSession(const QString &id, const QString &user, const QString &ip) {
        auto host = makeHost(id, id, ip);
        host->username = user;
        host->port = 1;
        auto s = std::make_shared<TermModel>(std::make_shared<emu::Terminal>(1000), host, TermLogic::makeTermKey(*host),
                                             std::make_shared<emu::TerminalController>());
        sessions.push_back(s);
        st().terms.set(s->termKey, s);
        st().currentKey.set(s->termKey);
        return s;
    }
    static void feed(TermModel &s, const char *cpu, const char *memory, const char *disks, const char *top) {
        s.cpuGroup.set(CpuGroup::fromJson(monitorDoc(cpu)));
        auto m = MemoryModel::fromJson(monitorDoc(memory));
        m.addUsage(m.usedPercent());
        s.memory.set(m);
        s.fileSystemData.set(FileSystemData::fromJson(monitorDoc(disks)));
        s.topProcesses.set(TopProcesses::fromJson(monitorDoc(top)));
    }
    CpuInfoWidget *showMonitor() {
        TermPage::Dependencies d;
        d.killProcess = [this](TermModel &session, int pid) { return killProcess(session, pid); };
        page = new TermPage(std::move(d));
        page->resize(1300, 900);
        page->show();
        st().rightPanelView.set(0);
        st().rightPanelWidth.set(420);
        QCoreApplication::processEvents();
        auto *w = qobject_cast<CpuInfoWidget *>(page->rightPanelContent());
        EXPECT_NE(w, nullptr);
        return w;
    }
    static QString text(QWidget *w, const char *name) {
        auto *l = w->findChild<QLabel *>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    static QStringList rowCells(QWidget *row) {
        QStringList out;
        for (auto *l : row->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            out << (l->objectName() == "stateBadge" ? l->text() : l->toolTip());
        }
        return out;
    }
    static Snackbar *lastSnackbar(QWidget *w) {
        const auto bars = w->window()->findChildren<Snackbar *>();
        return bars.isEmpty() ? nullptr : bars.last();
    }

    TermPage *page = nullptr;
    // How the monitor's process sheet ends a process.
    ProcessDetailsSheet::Killer killProcess = ProcessDetailsSheet::sessionKiller();
    std::vector<std::shared_ptr<TermModel>> sessions;
};

TEST_F(MonitorPanelTest, BeforeTheProbesRunEverySectionShowsItsEmptyState) {
    addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(text(w, "monitorUser"), "root");
    EXPECT_EQ(text(w, "monitorIp"), "10.0.0.1");
    EXPECT_EQ(text(w, "monitorUptime"), "-");
    EXPECT_EQ(text(w, "monitorLatency"), "- ms");
    EXPECT_TRUE(w->findChild<QLabel *>("noCpuChart")->isVisibleTo(w));
    EXPECT_FALSE(w->chart()->isVisibleTo(w));
    EXPECT_EQ(w->cpuBar()->label(), "CPU:0.0%");
    EXPECT_EQ(w->cpuBar()->fraction(), 0.0);
    EXPECT_EQ(w->memoryBar()->label(), "已使用:0%/0 KB");
    EXPECT_TRUE(w->storageCard()->showsEmptyState());
    EXPECT_EQ(text(w->storageCard(), "storageEmpty"), "No storage information");
    EXPECT_EQ(text(w->processTable(), "processEmpty"), "暂无进程数据");
}

TEST_F(MonitorPanelTest, RecordedReportsShowAsTextsBarsDisksAndRows) {
    auto a = addSession("a", "root", "10.0.0.1");
    hostsLogic()->state.pingResults.set("10.0.0.1", 23);
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    feed(*a, kCpuReport, kMemoryReport, kDiskReport, kTopReport);
    a->uptime.set("3 天 4 小时");
    a->cpuHistory.set({{"avg", {{1700000000, 35.0}, {1700000003, 40.0}}},
                       {"cpu1", {{1700000000, 7.0}}},
                       {"cpu0", {{1700000000, 35.0}}}});
    EXPECT_EQ(text(w, "monitorUptime"), "3 天 4 小时");
    EXPECT_EQ(text(w, "monitorLatency"), "23 ms");
    hostsLogic()->state.pingResults.set("10.0.0.1", -1); // the last echo got no reply
    EXPECT_EQ(text(w, "monitorLatency"), "- ms");

    EXPECT_EQ(w->cpuBar()->label(), "CPU:35.0%");
    EXPECT_DOUBLE_EQ(w->cpuBar()->fraction(), 0.35);
    // 3,690,000 of 8,192,000 KiB is 45.04 %, cut off to 45.
    EXPECT_EQ(w->memoryBar()->label(), "已使用:45%/3.52 GB");
    EXPECT_DOUBLE_EQ(w->memoryBar()->fraction(), 0.45);
    EXPECT_EQ(text(w->cpuDetails(), "内核态"), "10.5%");
    EXPECT_EQ(text(w->cpuDetails(), "空闲"), "65.0%");
    EXPECT_EQ(text(w->memoryDetails(), "缓存"), "3.34 GB");
    EXPECT_EQ(text(w->memoryDetails(), "已用交换"), "1.00 MB");

    EXPECT_FALSE(w->findChild<QLabel *>("noCpuChart")->isVisibleTo(w));
    EXPECT_EQ(w->chart()->lines().keys, QStringList({"avg", "cpu0", "cpu1"}));
    EXPECT_EQ(w->chart()->timeRange(), std::make_pair(qint64(1700000000), qint64(1700000003)));
    ASSERT_EQ(w->chart()->lines().series.size(), 3U);
    EXPECT_EQ(w->chart()->lines().series[0]->count(), 2);

    auto *card = w->storageCard();
    EXPECT_FALSE(card->showsEmptyState());
    EXPECT_EQ(card->scrollArea(), nullptr); // three entries stand in the card
    EXPECT_EQ(text(card, "storageRootPercent"), "95%");
    QStringList disks;
    for (auto *item : card->findChildren<QWidget *>("storageItem")) {
        disks << item->findChild<QLabel *>("storageMount")->toolTip() + " " +
                     item->findChild<QLabel *>("storageSizes")->text() + " " + item->property("colour").toString();
    }
    EXPECT_EQ(disks, QStringList({"/ 927.7 MB / 976.6 MB #FF2E63", "/home 800 KB / 1000 KB #FF4500",
                                  "/data 19 KB / 100 KB #00FA9A"}));

    const auto rows = w->processTable()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rowCells(rows[0]), QStringList({"nginx", "4242", "S", "80.1%", "3.2%", "www"}));
    EXPECT_EQ(rowCells(rows[1]), QStringList({"a\"b\\c", "17", "I", "50.0%", "2.0M", ""}));
    EXPECT_EQ(rows[0]->findChild<QLabel *>("stateBadge")->property("colour").toString(), "#1E88E5");
    EXPECT_EQ(rows[1]->findChild<QLabel *>("stateBadge")->property("colour").toString(), "#9E9E9E");

    // Four or more file systems scroll in a 180-high area; a report without "/" is the empty state.
    a->fileSystemData.set(FileSystemData::fromJson(monitorDoc(
        R"({"fsSize": [{"mount": "/", "size": "10", "available": "5", "percent": "50%"}, {"mount": "/a"}, {"mount": "/b"}, {"mount": "/c"}, {"mount": "/d"}]})")));
    ASSERT_NE(card->scrollArea(), nullptr);
    EXPECT_EQ(card->scrollArea()->height(), StorageInfoCard::kScrollHeight);
    a->fileSystemData.set(
        FileSystemData::fromJson(monitorDoc(R"({"fsSize": [{"mount": "/boot"}, {"mount": "/home"}]})")));
    EXPECT_TRUE(card->showsEmptyState());
}

TEST_F(MonitorPanelTest, DetailRowsToggleByTapAndSurviveATabSwitchThatShowsTheOtherSession) {
    auto a = addSession("a", "alice", "10.0.0.1");
    auto b = addSession("b", "bob", "10.0.0.2");
    st().currentKey.set(a->termKey);
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    feed(*a, kCpuReport, kMemoryReport, kDiskReport, kTopReport);
    feed(*b, R"({"timestamp": 1, "avg": {"user": 1, "system": 2, "idle": 90, "usage": 7}})",
         R"({"memory": {"total": 1000, "used": 250, "free": 700}})", R"({"fsSize": []})", R"({"top_processes": []})");
    b->uptime.set("5 分钟");

    QTest::mouseClick(w->memoryBar(), Qt::LeftButton);
    EXPECT_TRUE(w->memoryDetails()->isVisibleTo(w));
    EXPECT_FALSE(w->cpuDetails()->isVisibleTo(w));
    QTest::mouseClick(w->memoryBar(), Qt::LeftButton);
    EXPECT_FALSE(w->memoryDetails()->isVisibleTo(w));
    QTest::mouseClick(w->memoryBar(), Qt::LeftButton);

    st().currentKey.set(b->termKey);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->rightPanelContent(), w); // the same panel, the other session
    EXPECT_EQ(w->session(), b);
    EXPECT_EQ(text(w, "monitorUser"), "bob");
    EXPECT_EQ(text(w, "monitorUptime"), "5 分钟");
    EXPECT_EQ(w->cpuBar()->label(), "CPU:7.0%");
    EXPECT_EQ(w->memoryBar()->label(), "已使用:25%/250 KB");
    EXPECT_TRUE(w->memoryDetails()->isVisibleTo(w));
    EXPECT_EQ(text(w->memoryDetails(), "总内存"), "1000 KB");
    EXPECT_EQ(text(w->memoryDetails(), "缓存"), "0 KB");
    EXPECT_TRUE(w->storageCard()->showsEmptyState());
    EXPECT_TRUE(w->findChild<QLabel *>("noCpuChart")->isVisibleTo(w));
    EXPECT_EQ(text(w->processTable(), "processEmpty"), "暂无进程数据");

    // The session left behind no longer drives the panel.
    a->uptime.set("changed");
    a->cpuGroup.set(
        CpuGroup::fromJson(monitorDoc(R"({"timestamp": 1, "avg": {"user": 1, "system": 2, "idle": 3, "usage": 99}})")));
    EXPECT_EQ(text(w, "monitorUptime"), "5 分钟");
    EXPECT_EQ(w->cpuBar()->label(), "CPU:7.0%");
}

TEST_F(MonitorPanelTest, EndingAProcessAsksFirstAndTellsSuccessFromFailure) {
    auto a = addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    feed(*a, kCpuReport, kMemoryReport, kDiskReport, kTopReport);

    std::vector<int> killed;
    std::optional<QString> failWith;
    killProcess = [&](TermModel &, int pid) -> QCoro::Task<QString> {
        killed.push_back(pid);
        if (failWith) {
            throw std::runtime_error(failWith->toStdString());
        }
        co_return QString();
    };

    QPointer<ProcessDetailsSheet> sheet = w->processTable()->openDetails(0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->process().pid, 4242);
    // A bottom sheet inside the window: on its lower edge, at most three
    // quarters of its height.
    EXPECT_FALSE(sheet->isWindow());
    EXPECT_EQ(sheet->window(), w->window());
    const QRect sheetRect = sheet->panelRect();
    EXPECT_EQ(sheetRect.bottom(), w->window()->height() - 1);
    EXPECT_LE(sheetRect.height(), w->window()->height() * 3 / 4);
    EXPECT_GT(sheetRect.height(), 100);
    EXPECT_EQ(sheet->findChild<QWidget *>("chip_状态")->findChild<QLabel *>("chipValue")->text(), "睡眠中");

    // Copying the details puts the whole text on the clipboard.
    sheet->copyAll();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MonitorTexts::processDetails(sheet->process()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("进程详情: nginx\nPID: 4242\n"));
    ASSERT_NE(lastSnackbar(w), nullptr);
    EXPECT_EQ(lastSnackbar(w)->title(), "复制成功");
    EXPECT_EQ(lastSnackbar(w)->color(), CustomAppTheme::currentColors().primary);

    // Cancel: nothing sent, the sheet stays.
    QMessageBox *box = sheet->askKill();
    EXPECT_EQ(box->informativeText(), "确定要强制停止进程 \"nginx\" (PID: 4242) 吗？此操作不可撤销。");
    box->findChild<QPushButton *>("cancelKill")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(killed.empty());
    ASSERT_TRUE(sheet);

    // A failed kill is shown as a failure and leaves the sheet open.
    failWith = "channel could not be opened";
    QSignalSpy finished(sheet.data(), &ProcessDetailsSheet::killFinished);
    sheet->askKill()->findChild<QPushButton *>("confirmKill")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 30000));
    EXPECT_EQ(killed, std::vector<int>({4242}));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    const auto *progress = sheet->findChild<QDialog *>("killProgress");
    EXPECT_TRUE(!progress || !progress->isVisible());
    ASSERT_NE(lastSnackbar(w), nullptr);
    EXPECT_EQ(lastSnackbar(w)->title(), "操作失败");
    EXPECT_EQ(lastSnackbar(w)->text(), "终止进程时出错: channel could not be opened");
    EXPECT_EQ(lastSnackbar(w)->color(), CustomAppTheme::currentColors().error);

    // Confirmed and done: the sheet closes and the output is reported.
    failWith.reset();
    sheet->askKill()->findChild<QPushButton *>("confirmKill")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 30000));
    EXPECT_EQ(killed, std::vector<int>({4242, 4242}));
    ASSERT_NE(lastSnackbar(w), nullptr);
    EXPECT_EQ(lastSnackbar(w)->title(), "操作成功");
    EXPECT_EQ(lastSnackbar(w)->text(), "已成功终止进程: nginx (PID: 4242) ");
    EXPECT_EQ(lastSnackbar(w)->color(), CustomAppTheme::currentColors().primary);
}

// An unchanged disk report changes nothing on screen; a changed one updates
// the rows where they are, keeps the list where the user scrolled it and
// moves each bar on from the share it showed.
TEST_F(MonitorPanelTest, ADiskReportUpdatesTheRowsInPlaceAndKeepsTheScroll) {
    auto a = addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    auto report = [](qint64 rootAvailable) {
        QString list = QStringLiteral(R"({"fs": "/dev/r", "size": "1000000", "available": "%1", "percent": "95%", "mount": "/"})")
                           .arg(rootAvailable);
        for (int i = 1; i < 7; ++i) {
            list += QStringLiteral(R"(, {"fs": "/dev/s%1", "size": "1000", "available": "500", "percent": "50%", "mount": "/m%1"})")
                        .arg(i);
        }
        return FileSystemData::fromJson(monitorDoc(("{\"fsSize\": [" + list + "]}").toUtf8().constData()));
    };
    a->fileSystemData.set(report(50000));
    auto *card = w->storageCard();
    ASSERT_NE(card->scrollArea(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->shownRatio(0) == 0.95; }, 30000));
    QScrollBar *bar = card->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 30000));
    bar->setValue(bar->maximum());
    const int bottom = bar->value();
    const QList<QWidget *> rows = card->items();
    ASSERT_EQ(rows.size(), 7);

    QSignalSpy notified(&a->fileSystemData, &ObservableBase::changed);
    a->fileSystemData.set(report(50000)); // the same report again
    EXPECT_EQ(notified.count(), 0);
    card->setData(report(50000));
    QCoreApplication::processEvents();
    EXPECT_EQ(card->items(), rows);
    EXPECT_EQ(bar->value(), bottom);
    EXPECT_EQ(card->shownRatio(0), 0.95);

    a->fileSystemData.set(report(500000)); // the root file system now half used
    QCoreApplication::processEvents();
    EXPECT_EQ(card->items(), rows);
    EXPECT_EQ(card->scrollArea()->verticalScrollBar(), bar);
    EXPECT_EQ(bar->value(), bottom);
    EXPECT_EQ(card->ratioFrom(0), 0.95);
    EXPECT_EQ(rows[0]->property("colour").toString(), "#FFFF66");
    EXPECT_EQ(rows[0]->findChild<QLabel *>("storageSizes")->text(), "488.3 MB / 976.6 MB");
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->shownRatio(0) == 0.5; }, 30000));
    EXPECT_EQ(card->shownRatio(1), 0.5); // the others never moved
    EXPECT_EQ(card->ratioFrom(1), 0.0);
}

// The panel's tool exists only while the panel shows; the status bar keeps
// its figures all the same.
TEST_F(MonitorPanelTest, AClosedPanelHoldsNoToolAndTheStatusBarStillReads) {
    auto a = addSession("a", "root", "10.0.0.1");
    page = new TermPage;
    page->resize(1300, 900);
    page->show();
    st().rightPanelView.set(0);
    st().rightPanelWidth.set(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->rightPanelContent(), nullptr);
    ASSERT_NE(page->statusBar(), nullptr);
    auto *cpu = static_cast<SupervisoryControl *>(page->statusBar())->readout(SupervisoryControl::Cpu);
    feed(*a, kCpuReport, kMemoryReport, kDiskReport, kTopReport);
    EXPECT_EQ(cpu->label()->text(), "CPU: 35.0%");

    st().rightPanelWidth.set(350);
    ASSERT_NE(qobject_cast<CpuInfoWidget *>(page->rightPanelContent()), nullptr);
    QPointer<QWidget> tool = page->rightPanelContent();
    st().rightPanelWidth.set(0);
    EXPECT_TRUE(tool); // it slides out first
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tool; }, 30000));
    EXPECT_EQ(page->rightPanelContent(), nullptr);
    a->cpuGroup.set(CpuGroup::fromJson(monitorDoc(R"({"timestamp": 2, "avg": {"user": 1, "system": 1, "idle": 90, "usage": 9}})")));
    EXPECT_EQ(cpu->label()->text(), "CPU: 9.0%");
}

TEST_F(MonitorPanelTest, TheChartNamesThePointsWithinTenPixelsOfThePointer) {
    auto a = addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    const qint64 t0 = 1700000000;
    a->cpuHistory.set({{"avg", {{t0, 35.0}, {t0 + 30, 60.0}, {t0 + 60, 10.0}}},
                       {"cpu0", {{t0, 12.5}, {t0 + 30, 20.0}, {t0 + 60, 30.0}}}});
    CpuUsageHistoryChart *chart = w->chart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->isVisible() && chart->width() > 100; }, 30000));
    QCoreApplication::processEvents();
    auto at = [&](qint64 t, double usage) {
        return chart->mapFromScene(
            chart->chart()->mapToScene(chart->chart()->mapToPosition(QPointF(double(t), usage), chart->lines().series[0])));
    };
    const QString when = QDateTime::fromSecsSinceEpoch(t0 + 30).toString("HH:mm:ss");
    const QPointF middle = at(t0 + 30, 60.0);
    const QString tip = chart->tooltipAt(middle + QPointF(9, 40));
    EXPECT_TRUE(tip.contains("平均占用: 60.0% (" + when + ")")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("cpu0: 20.0% (" + when + ")")) << tip.toStdString();
    EXPECT_LT(tip.indexOf("平均占用"), tip.indexOf("cpu0"));
    EXPECT_TRUE(tip.contains(MonitorTexts::paletteColor("平均占用").name())) << tip.toStdString();
    // Half way between two points is far from both.
    EXPECT_TRUE(chart->tooltipAt((at(t0, 35) + middle) / 2).isEmpty());
    EXPECT_TRUE(chart->tooltipAt(middle + QPointF(11, 0)).isEmpty());

    // Hovering: the move the view gets with the pointer over it.
    QMouseEvent move(QEvent::MouseMove, middle, chart->viewport()->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(chart->viewport(), &move);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QToolTip::isVisible(); }, 10000));
    EXPECT_TRUE(QToolTip::text().contains("平均占用: 60.0% (" + when + ")")) << QToolTip::text().toStdString();
}

// A press opens the process the row shows at that moment, even when the next
// report reorders the rows before the button comes up.
TEST_F(MonitorPanelTest, APressOpensTheProcessUnderThePointerWhateverTheNextReportDoes) {
    auto a = addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    feed(*a, kCpuReport, kMemoryReport, kDiskReport, kTopReport);
    QWidget *row = w->processTable()->rows().at(0);
    const QPoint point = row->rect().center();
    QTest::mousePress(row, Qt::LeftButton, {}, point);
    // Reordered while the button is down.
    a->topProcesses.set(TopProcesses::fromJson(monitorDoc(
        R"({"top_processes": [{"pid": 17, "name": "other", "cpu": 99, "mem": 1}, {"pid": 4242, "name": "nginx", "cpu": 1, "mem": 3.2}]})")));
    QTest::mouseRelease(w->processTable()->rows().at(0), Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    const auto sheets = w->window()->findChildren<ProcessDetailsSheet *>();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets[0]->process().pid, 4242);
    EXPECT_EQ(sheets[0]->process().name, "nginx");
    sheets[0]->close();
}

// A busy process on several cores shows its whole figure; a path the probe
// could not read shows 未知, and a click on a detail card copies its value.
TEST_F(MonitorPanelTest, FiguresStayWholeUnknownsReadUnknownAndACardClickCopies) {
    auto a = addSession("a", "root", "10.0.0.1");
    auto *w = showMonitor();
    ASSERT_NE(w, nullptr);
    st().rightPanelWidth.set(350);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rightPanel()->width() == 350; }, 30000));
    a->topProcesses.set(TopProcesses::fromJson(monitorDoc(
        R"({"top_processes": [{"pid": 9, "name": "make", "cpu": 250.0, "mem": 3.2, "mem_usage": 123456789, "exe": "null", "cmd_b64": "bWFrZSAtajQK"}]})")));
    QCoreApplication::processEvents();
    const auto rows = w->processTable()->rows();
    ASSERT_EQ(rows.size(), 1);
    QStringList shown;
    for (auto *l : rows[0]->findChildren<QLabel *>("cell")) {
        shown << l->text();
    }
    EXPECT_TRUE(shown.contains("250.0%")) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains("123456.8M")) << shown.join('|').toStdString();

    QPointer<ProcessDetailsSheet> sheet = w->processTable()->openDetails(0);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->findChild<QWidget *>("exeCard")->findChild<QLabel *>("detailValue")->text(), "未知");
    QGuiApplication::clipboard()->setText("before");
    QWidget *cmd = sheet->findChild<QWidget *>("cmdCard");
    QTest::mouseClick(cmd->findChild<QLabel *>("detailValue"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "make -j4\n");
    ASSERT_NE(lastSnackbar(w), nullptr);
    EXPECT_EQ(lastSnackbar(w)->title(), "复制成功");
    QTest::mouseClick(sheet->findChild<QWidget *>("exeCard"), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "未知");
    // A press above the sheet closes it.
    ASSERT_GT(sheet->panelRect().top(), 4);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, 30000));
}

} // namespace
} // namespace tolvex::test
