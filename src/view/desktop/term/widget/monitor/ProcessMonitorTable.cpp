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

void colourLabel(QLabel *label, const QColor &colour) {
    const QString name = colour.name().toUpper();
    if (label->property("colour").toString() != name) {
        label->setProperty("colour", name);
        label->setStyleSheet(QStringLiteral("color:%1").arg(colour.name()));
    }
}

} // namespace

// One process of the table. It holds the record it shows, so a press opens
// that process even when a report has changed the rows in between.
class ProcessRow : public QWidget {
    // One line, cut with an ellipsis to the width it gets, the whole text as
    // tooltip. A figure is never cut: its column takes the width the text needs.
    class ElidedCell : public QLabel {
    public:
        ElidedCell(bool figure, QWidget *parent) : QLabel(parent), _figure(figure) {
            setObjectName(QStringLiteral("cell"));
            setMinimumWidth(1);
            setSizePolicy(figure ? QSizePolicy::Minimum : QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        void setFull(const QString &text) {
            if (text == _full && !this->text().isEmpty()) {
                return;
            }
            _full = text;
            setToolTip(_full);
            if (_figure) {
                setMinimumWidth(fontMetrics().horizontalAdvance(_full) + 2);
            }
            setText(_figure ? _full : fontMetrics().elidedText(_full, Qt::ElideRight, width()));
        }
        QString fullText() const { return _full; }

    protected:
        void resizeEvent(QResizeEvent *e) override {
            if (!_figure) {
                setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
            }
            QLabel::resizeEvent(e);
        }

    private:
        bool _figure;
        QString _full;
    };

public:
    ProcessRow(std::function<void(const TopProcess &)> onPress, QWidget *parent)
        : QWidget(parent), _onPress(std::move(onPress)) {
        setObjectName(QStringLiteral("processRow"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(6, 5, 6, 5);
        _name = new ElidedCell(false, this);
        _pid = new ElidedCell(false, this);
        _state = new QLabel(this);
        _state->setObjectName(QStringLiteral("stateBadge"));
        _state->setAlignment(Qt::AlignCenter);
        _state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _cpu = new ElidedCell(true, this);
        _memory = new ElidedCell(true, this);
        _user = new ElidedCell(false, this);
        const QList<QWidget *> cells{_name, _pid, _state, _cpu, _memory, _user};
        for (int c = 0; c < cells.size(); ++c) {
            h->addWidget(cells[c], kStretch[static_cast<std::size_t>(c)]);
        }
    }

    void show(const TopProcess &p, bool tinted) {
        _process = p;
        if (tinted != _tinted) {
            _tinted = tinted;
            update();
        }
        _name->setFull(p.name);
        _pid->setFull(QString::number(p.pid));
        const QString state = p.state ? *p.state : QStringLiteral("未知");
        if (_state->text() != state) {
            _state->setText(state);
        }
        _state->setToolTip(p.state.value_or(QString()));
        const QColor colour = MonitorTexts::stateColor(p.state);
        if (_state->property("colour").toString() != colour.name().toUpper()) {
            _state->setProperty("colour", colour.name().toUpper());
            _state->setStyleSheet(
                QStringLiteral("QLabel{color:white;background:%1;border-radius:6px;padding:0 4px}").arg(colour.name()));
        }
        _cpu->setFull(MonitorTexts::processCpu(p));
        colourLabel(_cpu, MonitorTexts::loadColor(p.cpu));
        _memory->setFull(MonitorTexts::processMemory(p));
        colourLabel(_memory, MonitorTexts::loadColor(p.mem));
        _user->setFull(p.user.value_or(QString()));
    }
    const TopProcess &process() const { return _process; }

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
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton) {
            _onPress(_process);
        }
    }

private:
    std::function<void(const TopProcess &)> _onPress;
    TopProcess _process;
    bool _tinted = false;
    ElidedCell *_name;
    ElidedCell *_pid;
    QLabel *_state;
    ElidedCell *_cpu;
    ElidedCell *_memory;
    ElidedCell *_user;
};

ProcessMonitorTable::ProcessMonitorTable(ProcessDetailsSheet::Killer killer, QWidget *parent)
    : QWidget(parent), _killer(std::move(killer)), _layout(new QVBoxLayout(this)) {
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
    _empty = new QLabel(QStringLiteral("暂无进程数据"), this);
    _empty->setObjectName(QStringLiteral("processEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setMinimumHeight(48);
    _layout->addWidget(_empty);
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
    const std::vector<TopProcess> shown =
        termModel ? termModel->topProcesses().top_processes : std::vector<TopProcess>{};
    _empty->setVisible(shown.empty());
    // The rows stay and take the new report's processes in its order.
    while (_rows.size() > shown.size()) {
        delete _rows.back();
        _rows.pop_back();
    }
    while (_rows.size() < shown.size()) {
        auto *row = new ProcessRow([this](const TopProcess &p) { _open(p); }, this);
        _layout->addWidget(row);
        row->QWidget::show();
        _rows.push_back(row);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        _rows[i]->show(shown[i], i % 2 == 0);
    }
}

QList<QWidget *> ProcessMonitorTable::rows() const {
    QList<QWidget *> out;
    for (ProcessRow *r : _rows) {
        out << r;
    }
    return out;
}

ProcessDetailsSheet *ProcessMonitorTable::_open(const TopProcess &process) {
    if (!termModel) {
        return nullptr;
    }
    auto *sheet = new ProcessDetailsSheet(termModel, process, _killer, window());
    sheet->open();
    return sheet;
}

ProcessDetailsSheet *ProcessMonitorTable::openDetails(int row) {
    if (row < 0 || row >= static_cast<int>(_rows.size())) {
        return nullptr;
    }
    return _open(_rows[static_cast<std::size_t>(row)]->process());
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
