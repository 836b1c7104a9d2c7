#include "view/desktop/term/widget/monitor/CpuUsageHistoryChart.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <QEasingCurve>
#include <QAreaSeries>
#include <QChart>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSplineSeries>
#include <QToolTip>
#include <QValueAxis>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvex {

namespace {
constexpr double kTouchPx = 10;

// The value a line showed at time x: its point there, else the straight line
// between its neighbours, else its nearest end.
double valueAt(const QList<QPointF> &line, double x, double fallback) {
    if (line.isEmpty()) {
        return fallback;
    }
    if (x <= line.front().x()) {
        return line.front().y();
    }
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (x <= line[i].x()) {
            const QPointF a = line[i - 1];
            const QPointF b = line[i];
            return b.x() == a.x() ? b.y() : a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
        }
    }
    return line.back().y();
}

QColor lineColor(const QString &key, const AppColorScheme &c) {
    QColor colour = key == QLatin1String("avg")    ? c.primary
                    : key == QLatin1String("cpu0") ? c.secondary
                                                   : MonitorTexts::paletteColor(key);
    colour.setAlphaF(0.8F);
    return colour;
}
} // namespace

CpuUsageHistoryChart::CpuUsageHistoryChart(QWidget *parent)
    : QChartView(parent), _x(new QValueAxis), _y(new QValueAxis), _anim(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("CpuUsageHistoryChart"));
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    auto *c = chart();
    c->legend()->hide();
    c->setBackgroundVisible(false);
    c->setPlotAreaBackgroundVisible(false);
    c->setMargins(QMargins(0, 0, 0, 0));
    c->layout()->setContentsMargins(0, 0, 0, 0);
    // The chart's own animation redraws every display frame; a change is drawn
    // in a few steps instead, each a full redraw of every line and area.
    c->setAnimationOptions(QChart::NoAnimation);
    _anim->setDuration(kAnimationMs);
    _anim->setEasingCurve(QEasingCurve::Linear);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const int step = std::min(kAnimationSteps, static_cast<int>(v.toDouble() * kAnimationSteps));
        if (step != _step) {
            _step = step;
            _showStep(static_cast<double>(step) / kAnimationSteps);
        }
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        if (_step != kAnimationSteps) {
            _step = kAnimationSteps;
            _showStep(1.0);
        }
    });
    QColor grid = CustomAppTheme::currentColors().onSurface;
    grid.setAlphaF(0.15F);
    for (QValueAxis *axis : {_x, _y}) {
        axis->setGridLinePen(QPen(grid, 0.6));
        axis->setLineVisible(false);
        axis->setLabelsVisible(false);
        axis->setTitleVisible(false);
        axis->setMinorGridLineVisible(false);
    }
    _y->setRange(0, 100);
    c->addAxis(_x, Qt::AlignBottom);
    c->addAxis(_y, Qt::AlignLeft);
}

void CpuUsageHistoryChart::setSeries(Series series) {
    _data = std::move(series);
    qint64 lo = std::numeric_limits<qint64>::max();
    qint64 hi = std::numeric_limits<qint64>::min();
    for (const auto &[key, points] : _data) {
        for (const auto &pt : points) {
            lo = std::min(lo, pt.time);
            hi = std::max(hi, pt.time);
        }
    }
    QStringList keys;
    for (const auto &entry : _data) {
        keys << entry.first;
    }
    auto *c = chart();
    const bool keysKept = keys == _lines.keys;
    if (!keysKept) {
        _shown.clear();
        c->removeAllSeries();
        _lines = {};
        const AppColorScheme colours = CustomAppTheme::currentColors();
        for (const QString &key : keys) {
            const QColor colour = lineColor(key, colours);
            auto *line = new QSplineSeries;
            line->setName(key);
            QPen pen(colour, 2);
            pen.setCapStyle(Qt::RoundCap);
            line->setPen(pen);
            line->setPointsVisible(false);
            // The faint fill under the line; its upper edge follows the line's points.
            auto *upper = new QLineSeries;
            auto *area = new QAreaSeries(upper);
            upper->setParent(area); // the area does not own its edge
            QColor fill = colour;
            fill.setAlphaF(0.05F);
            area->setBrush(fill);
            area->setPen(Qt::NoPen);
            c->addSeries(area);
            c->addSeries(line);
            for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(area), static_cast<QAbstractSeries *>(line)}) {
                s->attachAxis(_x);
                s->attachAxis(_y);
            }
            _lines.series.push_back(line);
            _lines.keys << key;
        }
    }
    const bool wasShowing = !_shown.empty() && !_noData;
    _noData = lo > hi;
    _to.clear();
    for (const auto &entry : _data) {
        QList<QPointF> pts;
        pts.reserve(static_cast<qsizetype>(entry.second.size()));
        for (const auto &pt : entry.second) {
            pts.append(QPointF(static_cast<double>(pt.time), pt.usage));
        }
        _to.push_back(std::move(pts));
    }
    std::pair<double, double> span{0, 1};
    if (_noData) {
        _range = {0, 0};
    } else {
        _range = {lo, hi};
        // All points at one second (right after the first sample): a one-second span keeps the axis valid.
        span = {static_cast<double>(lo), static_cast<double>(hi > lo ? hi : lo + 1)};
    }
    c->setVisible(!_noData);
    // The time axis takes its new span at once: a span in steps would lay the axis out again at each.
    _x->setRange(span.first, span.second);
    _anim->stop();
    // New lines, or lines coming out of nothing, show at once.
    if (!keysKept || !wasShowing || _noData || _shown.size() != _to.size()) {
        _from = _to;
        _step = kAnimationSteps;
        _showStep(1.0);
        return;
    }
    _from = _shown;
    _step = 0;
    _showStep(0.0);
    _anim->start();
}

void CpuUsageHistoryChart::_showStep(double t) {
    auto *c = chart();
    const auto all = c->series();
    _shown.resize(_to.size());
    for (std::size_t i = 0; i < _to.size() && i < _lines.series.size(); ++i) {
        QList<QPointF> pts = _to[i];
        if (t < 1.0) {
            // A point new to the line rises from where the line ended.
            for (QPointF &p : pts) {
                const double from = valueAt(_from[i], p.x(), p.y());
                p.setY(from + (p.y() - from) * t);
            }
        }
        _lines.series[i]->replace(pts);
        // The area series is added right before its line.
        const auto at = all.indexOf(_lines.series[i]);
        if (at > 0) {
            if (auto *area = qobject_cast<QAreaSeries *>(all[at - 1])) {
                area->upperSeries()->replace(pts);
            }
        }
        _shown[i] = std::move(pts);
    }
    viewport()->update();
}

QString CpuUsageHistoryChart::tooltipAt(const QPointF &pos) const { return _touch(pos).first; }

std::pair<QString, QPointF> CpuUsageHistoryChart::_touch(const QPointF &pos) const {
    if (_noData) {
        return {};
    }
    auto *c = chart();
    QStringList lines;
    QPointF sum;
    int touched = 0;
    for (std::size_t i = 0; i < _data.size(); ++i) {
        const CpuUsagePoint *best = nullptr;
        QPointF bestAt;
        double bestDx = kTouchPx;
        for (const auto &pt : _data[i].second) {
            const QPointF at = mapFromScene(
                c->mapToScene(c->mapToPosition(QPointF(static_cast<double>(pt.time), pt.usage), _lines.series[i])));
            const double dx = std::abs(at.x() - pos.x());
            if (dx <= bestDx) {
                bestDx = dx;
                best = &pt;
                bestAt = at;
            }
        }
        if (best) {
            const QString key = _lines.keys[static_cast<qsizetype>(i)];
            const QString line = MonitorTexts::tooltipLine(key, *best);
            const QColor colour = MonitorTexts::paletteColor(MonitorTexts::seriesName(key));
            lines << QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), line.toHtmlEscaped());
            sum += bestAt;
            ++touched;
        }
    }
    if (!touched) {
        return {};
    }
    return {lines.join(QStringLiteral("<br>")), sum / touched};
}

void CpuUsageHistoryChart::mouseMoveEvent(QMouseEvent *event) {
    const auto [tip, at] = _touch(event->position());
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        // Centred on the touched points rather than on the pointer.
        QToolTip::showText(viewport()->mapToGlobal(at.toPoint()),
                           QStringLiteral("<div style=\"max-width:120px\">") + tip + QStringLiteral("</div>"), this);
    }
    QChartView::mouseMoveEvent(event);
}

void CpuUsageHistoryChart::paintEvent(QPaintEvent *event) {
    if (_noData) {
        QPainter p(viewport());
        QColor fg = CustomAppTheme::currentColors().onSurface;
        fg.setAlphaF(0.6F);
        p.setPen(fg);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("暂无CPU使用数据"));
        return;
    }
    QChartView::paintEvent(event);
}

} // namespace tolvex
