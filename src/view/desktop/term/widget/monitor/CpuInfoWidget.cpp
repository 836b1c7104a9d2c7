#include "view/desktop/term/widget/monitor/CpuInfoWidget.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/widget/monitor/CpuUsageHistoryChart.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"
#include "view/desktop/term/widget/monitor/ProcessMonitorTable.h"
#include "view/desktop/term/widget/monitor/SmoothProgressBar.h"
#include "view/desktop/term/widget/monitor/StorageInfoCard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tolvex {

namespace {

const QColor kCpuFill(0x21, 0x96, 0xF3);

// A full-width row of equal, centred, one-line cells; header bands are tinted.
class MonitorBand : public QWidget {
public:
    MonitorBand(bool header, QWidget *parent) : QWidget(parent), _header(header) {
        setObjectName(header ? QStringLiteral("headerBand") : QStringLiteral("valueBand"));
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(4, 4, 4, 4);
        h->setSpacing(0);
    }
    QLabel *addCell(const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignCenter);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        static_cast<QHBoxLayout *>(layout())->addWidget(l, 1);
        return l;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_header) {
            return;
        }
        const AppColorScheme c = CustomAppTheme::currentColors();
        QPainter(this).fillRect(rect(), adjustColorBrightness(c.scaffoldBackground, c.dark ? 1.2 : 0.95));
    }

private:
    bool _header;
};

// A click copies the address, without feedback.
class CopyOnClick : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                QGuiApplication::clipboard()->setText(label->property("fullText").toString());
            }
        }
        return false;
    }
};

void setElided(QLabel *label, const QString &text) {
    label->setProperty("fullText", text);
    label->setText(text);
    label->setToolTip(label->toolTip().isEmpty() ? QString() : label->toolTip());
}

// A row of two tiles: label left, value right, sharing the width.
QWidget *detailRows(const std::vector<QString> &labels, std::vector<QLabel *> &values, const QString &name,
                    QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 6, 0, 0);
    v->setSpacing(4);
    for (std::size_t i = 0; i < labels.size(); i += 2) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (std::size_t j = i; j < i + 2 && j < labels.size(); ++j) {
            auto *tile = new QHBoxLayout;
            auto *l = new QLabel(labels[j], box);
            auto *val = new QLabel(box);
            val->setObjectName(labels[j]);
            val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tile->addWidget(l);
            tile->addWidget(val, 1);
            row->addLayout(tile, 1);
            values.push_back(val);
        }
        v->addLayout(row);
    }
    return box;
}

std::optional<QColor> trackColour() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    if (!c.dark) {
        return std::nullopt;
    }
    return adjustColorBrightness(c.scaffoldBackground, 1.5);
}

} // namespace

CpuInfoWidget::CpuInfoWidget(std::shared_ptr<TermModel> session, QWidget *parent)
    : CpuInfoWidget(std::move(session), ProcessDetailsSheet::sessionKiller(), parent) {}

CpuInfoWidget::CpuInfoWidget(std::shared_ptr<TermModel> session, ProcessDetailsSheet::Killer killProcess,
                             QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("CpuInfoWidget"));
    setAccessibleName(QStringLiteral("监控区"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent}"
                       "QScrollBar:vertical{width:4px;background:transparent}"
                       "QScrollBar::handle:vertical{background:rgba(128,128,128,0.5);border-radius:2px}"
                       "QScrollBar::add-line,QScrollBar::sub-line{height:0}"));
    outer->addWidget(_scroll);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("monitorContent"));
    content->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(6);

    auto *userHeader = new MonitorBand(true, content);
    userHeader->addCell(QStringLiteral("用户"));
    userHeader->addCell(QStringLiteral("IP"));
    auto *userValues = new MonitorBand(false, content);
    _user = userValues->addCell(QString());
    _user->setObjectName(QStringLiteral("monitorUser"));
    _ip = userValues->addCell(QString());
    _ip->setObjectName(QStringLiteral("monitorIp"));
    _ip->setToolTip(QStringLiteral("单击复制"));
    _ip->setCursor(Qt::PointingHandCursor);
    _ip->installEventFilter(new CopyOnClick(_ip));
    auto *timeHeader = new MonitorBand(true, content);
    timeHeader->addCell(QStringLiteral("运行时间"));
    timeHeader->addCell(QStringLiteral("延迟"));
    auto *timeValues = new MonitorBand(false, content);
    _uptime = timeValues->addCell(QString());
    _uptime->setObjectName(QStringLiteral("monitorUptime"));
    _latency = timeValues->addCell(QString());
    _latency->setObjectName(QStringLiteral("monitorLatency"));
    for (QWidget *band : {static_cast<QWidget *>(userHeader), static_cast<QWidget *>(userValues),
                          static_cast<QWidget *>(timeHeader), static_cast<QWidget *>(timeValues)}) {
        v->addWidget(band);
    }
    v->setSpacing(0);

    _noChart = new QLabel(QStringLiteral("无 CPU 曲线数据"), content);
    _noChart->setObjectName(QStringLiteral("noCpuChart"));
    _noChart->setAlignment(Qt::AlignCenter);
    _noChart->setMinimumHeight(60);
    v->addWidget(_noChart);
    _chartBox = new QWidget(content);
    _chartBox->setFixedHeight(150);
    auto *chartLayout = new QVBoxLayout(_chartBox);
    chartLayout->setContentsMargins(8, 4, 8, 4);
    _chart = new CpuUsageHistoryChart(_chartBox);
    chartLayout->addWidget(_chart);
    v->addWidget(_chartBox);

    auto *bars = new QWidget(content);
    auto *barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(12, 6, 12, 6);
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(8);
    _cpuBar = new SmoothProgressBar(0, QString(), kCpuFill, trackColour(), bars);
    _cpuBar->setObjectName(QStringLiteral("cpuBar"));
    _memoryBar = new SmoothProgressBar(0, QString(), CustomAppTheme::currentColors().secondary, trackColour(), bars);
    _memoryBar->setObjectName(QStringLiteral("memoryBar"));
    barRow->addWidget(_cpuBar, 1);
    barRow->addWidget(_memoryBar, 1);
    barsLayout->addLayout(barRow);
    _cpuDetails = detailRows(
        {QStringLiteral("内核态"), QStringLiteral("用户态"), QStringLiteral("空闲"), QStringLiteral("总体使用率")},
        _cpuValues, QStringLiteral("cpuDetails"), bars);
    _memoryDetails = detailRows({QStringLiteral("总内存"), QStringLiteral("已用内存"), QStringLiteral("缓存"),
                                 QStringLiteral("空闲内存"), QStringLiteral("总交换分区"), QStringLiteral("已用交换")},
                                _memoryValues, QStringLiteral("memoryDetails"), bars);
    barsLayout->addWidget(_cpuDetails);
    barsLayout->addWidget(_memoryDetails);
    v->addWidget(bars);
    connect(_cpuBar, &SmoothProgressBar::clicked, this, [this] {
        _showCpuDetails = !_showCpuDetails;
        _cpuDetails->setVisible(_showCpuDetails);
    });
    connect(_memoryBar, &SmoothProgressBar::clicked, this, [this] {
        _showMemoryDetails = !_showMemoryDetails;
        _memoryDetails->setVisible(_showMemoryDetails);
    });

    auto *cards = new QWidget(content);
    auto *cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(8, 4, 8, 4);
    cardsLayout->setSpacing(8);
    _storage = new StorageInfoCard(cards);
    cardsLayout->addWidget(_storage);
    _processes = new ProcessMonitorTable(std::move(killProcess), cards);
    cardsLayout->addWidget(_processes);
    v->addWidget(cards);
    v->addStretch();
    _scroll->setWidget(content);

    setTermModel(std::move(session));
}

void CpuInfoWidget::setTermModel(std::shared_ptr<TermModel> session) {
    for (auto &c : _watches) {
        disconnect(c);
    }
    _watches.clear();
    termModel = std::move(session);
    if (termModel) {
        TermModel &m = *termModel;
        _watches.push_back(m.uptime.watch(this, [this] { _rebuildLatency(); }));
        _watches.push_back(m.cpuHistory.watch(this, [this] { _rebuildChart(); }));
        _watches.push_back(m.cpuGroup.watch(this, [this] { _rebuildBars(); }));
        _watches.push_back(m.memory.watch(this, [this] { _rebuildBars(); }));
        _watches.push_back(m.fileSystemData.watch(this, [this] { _storage->setData(termModel->fileSystemData()); }));
    }
    if (auto *hosts = Registry::tryFind<HostsLogic>()) {
        _watches.push_back(hosts->state.pingResults.watch(this, [this] { _rebuildLatency(); }));
    }
    _processes->setTermModel(termModel);
    _rebuildAll();
}

void CpuInfoWidget::_rebuildAll() {
    _rebuildHostBands();
    _rebuildLatency();
    _rebuildChart();
    _rebuildBars();
    _storage->setData(termModel ? termModel->fileSystemData() : FileSystemData{});
}

void CpuInfoWidget::_rebuildHostBands() {
    const QString user = termModel ? termModel->host->username : QString();
    const QString ip = termModel ? termModel->host->ipAddress : QString();
    _user->setText(user);
    _user->setToolTip(user);
    setElided(_ip, ip);
}

void CpuInfoWidget::_rebuildLatency() {
    _uptime->setText(termModel ? termModel->uptime() : QStringLiteral("-"));
    std::optional<int> reply;
    if (auto *hosts = Registry::tryFind<HostsLogic>(); hosts && termModel) {
        if (const int *ms = hosts->state.pingResults.get(termModel->host->ipAddress)) {
            reply = *ms;
        }
    }
    _latency->setText(MonitorTexts::latency(reply));
}

void CpuInfoWidget::_rebuildChart() {
    static const std::map<QString, std::vector<CpuUsagePoint>> kNone;
    const auto &history = termModel ? termModel->cpuHistory() : kNone;
    _noChart->setVisible(history.empty());
    _chartBox->setVisible(!history.empty());
    _chart->setSeries(MonitorTexts::chartSeries(history));
}

void CpuInfoWidget::_rebuildBars() {
    const CpuCore avg = termModel && termModel->cpuGroup() ? termModel->cpuGroup()->avg : CpuCore{};
    const MemoryModel memory = termModel ? termModel->memory() : MemoryModel{};
    const qint64 percent = memory.usedPercent();
    const auto track = trackColour();
    _cpuBar->setValues(avg.usage / 100.0, QStringLiteral("CPU:") + MonitorTexts::cpuPercent(avg.usage) + '%', kCpuFill,
                       track);
    _memoryBar->setValues(static_cast<double>(percent) / 100.0,
                          QStringLiteral("已使用:") + QString::number(percent) + QStringLiteral("%/") +
                              MemoryModel::formatSize(memory.used),
                          CustomAppTheme::currentColors().secondary, track);
    const std::vector<double> cpu{avg.system, avg.user, avg.idle, avg.usage};
    for (std::size_t i = 0; i < cpu.size(); ++i) {
        _cpuValues[i]->setText(MonitorTexts::cpuPercent(cpu[i]) + '%');
    }
    const std::vector<std::optional<qint64>> mem{memory.total, memory.used,      memory.buffCache,
                                                 memory.free,  memory.swapTotal, memory.swapUsed};
    for (std::size_t i = 0; i < mem.size(); ++i) {
        _memoryValues[i]->setText(MemoryModel::formatSize(mem[i]));
    }
    _cpuDetails->setVisible(_showCpuDetails);
    _memoryDetails->setVisible(_showMemoryDetails);
}

} // namespace tolvex
