#include "view/desktop/term/widget/monitor/ProcessMonitorTable.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/term/TermModel.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvex {

namespace {

constexpr std::array<int, 6> kStretch{4, 2, 2, 2, 2, 2};

// One line, cut with an ellipsis to the width it gets, the whole text as tooltip.
class ElidedCell : public QLabel {
public:
    ElidedCell(QString text, QWidget *parent) : QLabel(parent), _full(std::move(text)) {
        setObjectName(QStringLiteral("cell"));
        setToolTip(_full);
        setMinimumWidth(1);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(_full);
    }
    QString fullText() const { return _full; }

protected:
    void resizeEvent(QResizeEvent *e) override {
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(e);
    }

private:
    QString _full;
};

class ProcessRow : public QWidget {
public:
    ProcessRow(bool tinted, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _tinted(tinted), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("processRow"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QColor bg = CustomAppTheme::currentColors().onSurface;
        if (underMouse()) {
            bg.setAlphaF(0.1F);
        } else if (_tinted) {
            bg.setAlphaF(0.04F);
        } else {
            return;
        }
        QPainter(this).fillRect(rect(), bg);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            _onTap();
        }
    }

private:
    bool _tinted;
    std::function<void()> _onTap;
};

QLabel *stateBadge(const TopProcess &p, QWidget *parent) {
    auto *badge = new QLabel(p.state ? *p.state : QStringLiteral("未知"), parent);
    badge->setObjectName(QStringLiteral("stateBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setToolTip(p.state.value_or(QString()));
    const QColor colour = MonitorTexts::stateColor(p.state);
    badge->setProperty("colour", colour.name().toUpper());
    badge->setStyleSheet(
        QStringLiteral("QLabel{color:white;background:%1;border-radius:6px;padding:0 4px}").arg(colour.name()));
    return badge;
}

QLabel *coloured(QLabel *label, const QColor &colour) {
    label->setProperty("colour", colour.name().toUpper());
    label->setStyleSheet(QStringLiteral("color:%1").arg(colour.name()));
    return label;
}

} // namespace

ProcessMonitorTable::ProcessMonitorTable(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("ProcessMonitorTable"));
    _layout->setContentsMargins(8, 8, 8, 8);
    _layout->setSpacing(0);
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("processHeader"));
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(6, 4, 6, 4);
    const QStringList titles{QStringLiteral("进程名"), QStringLiteral("PID"),  QStringLiteral("状态"),
                             QStringLiteral("CPU"),    QStringLiteral("内存"), QStringLiteral("用户")};
    for (int i = 0; i < titles.size(); ++i) {
        auto *t = new QLabel(titles[i].toUpper(), header);
        QFont f = t->font();
        f.setBold(true);
        f.setPixelSize(11);
        t->setFont(f);
        t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(t, kStretch[static_cast<std::size_t>(i)]);
    }
    _layout->addWidget(header);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    _layout->addWidget(line);
    _rebuild();
}

void ProcessMonitorTable::setTermModel(std::shared_ptr<TermModel> session) {
    disconnect(_watch);
    termModel = std::move(session);
    if (termModel) {
        _watch = termModel->topProcesses.watch(this, [this] { _rebuild(); });
    }
    _rebuild();
}

void ProcessMonitorTable::_rebuild() {
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _rowWidgets.clear();
    _shown = termModel ? termModel->topProcesses().top_processes : std::vector<TopProcess>{};
    _body = new QWidget(this);
    auto *v = new QVBoxLayout(_body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (_shown.empty()) {
        auto *empty = new QLabel(QStringLiteral("暂无进程数据"), _body);
        empty->setObjectName(QStringLiteral("processEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(48);
        v->addWidget(empty);
    }
    for (std::size_t i = 0; i < _shown.size(); ++i) {
        const TopProcess &p = _shown[i];
        const int index = static_cast<int>(i);
        auto *row = new ProcessRow(
            i % 2 == 0, [this, index] { openDetails(index); }, _body);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(6, 5, 6, 5);
        QList<QWidget *> cells{
            new ElidedCell(p.name, row),
            new ElidedCell(QString::number(p.pid), row),
            stateBadge(p, row),
            coloured(new ElidedCell(MonitorTexts::processCpu(p), row), MonitorTexts::loadColor(p.cpu)),
            coloured(new ElidedCell(MonitorTexts::processMemory(p), row), MonitorTexts::loadColor(p.mem)),
            new ElidedCell(p.user.value_or(QString()), row),
        };
        for (int c = 0; c < cells.size(); ++c) {
            cells[c]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            h->addWidget(cells[c], kStretch[static_cast<std::size_t>(c)]);
        }
        v->addWidget(row);
        _rowWidgets << row;
    }
    _layout->addWidget(_body);
    _body->show();
}

ProcessDetailsSheet *ProcessMonitorTable::openDetails(int row) {
    if (row < 0 || row >= static_cast<int>(_shown.size()) || !termModel) {
        return nullptr;
    }
    auto *sheet = new ProcessDetailsSheet(termModel, _shown[static_cast<std::size_t>(row)], window());
    sheet->open();
    return sheet;
}

void ProcessMonitorTable::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = CustomAppTheme::currentColors().onSurface;
    bg.setAlphaF(0.05F);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, bg);
}

} // namespace tolvex
