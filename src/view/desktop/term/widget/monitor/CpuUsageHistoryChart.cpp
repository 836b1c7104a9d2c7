#include "view/desktop/term/widget/monitor/CpuUsageHistoryChart.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <QEasingCurve>
#include <QChart>
#include <QGraphicsLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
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
constexpr int kLineRoom = 2;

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

} // namespace

// The tangent at each point is 0.2 of the way between its neighbours, as a
// plain spline takes it, but flat at a peak or a trough and never steeper than
// the step to either neighbour: between two points the curve stays within
// their values, so it neither overshoots 100 % nor dips below 0.
QPainterPath CpuUsageHistoryChart::smoothCurve(const QPolygonF &pts) {
    constexpr double kSmoothness = 0.2;
    QPainterPath path(pts.isEmpty() ? QPointF() : pts.front());
    const qsizetype n = pts.size();
    std::vector<QPointF> tangent(static_cast<std::size_t>(std::max<qsizetype>(n, 0)));
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF before = pts[std::max<qsizetype>(0, i - 1)];
        const QPointF after = pts[std::min<qsizetype>(n - 1, i + 1)];
        QPointF t = (after - before) * kSmoothness;
        const double rise = pts[i].y() - before.y(); // into the point
        const double fall = after.y() - pts[i].y();  // out of it
        if (i > 0 && i < n - 1 && rise * fall <= 0) {
            t.setY(0);
        } else {
            const double steepest = std::min(i > 0 ? std::abs(rise) : std::abs(fall),
                                             i < n - 1 ? std::abs(fall) : std::abs(rise));
            t.setY(std::clamp(t.y(), -steepest, steepest));
        }
        tangent[static_cast<std::size_t>(i)] = t;
    }
    for (qsizetype i = 1; i < n; ++i) {
        path.cubicTo(pts[i - 1] + tangent[static_cast<std::size_t>(i - 1)],
                     pts[i] - tangent[static_cast<std::size_t>(i)], pts[i]);
    }
    return path;
}

namespace {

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
    // Room for the 2-wide line at 0 and at 100 %.
    c->setMargins(QMargins(0, kLineRoom, 0, kLineRoom));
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
    _gridPen = QPen(grid, 0.6);
    for (QValueAxis *axis : {_x, _y}) {
        // The view draws the grid itself, beneath the fills (drawBackground).
        axis->setGridLineVisible(false);
        axis->setLineVisible(false);
        axis->setLabelsVisible(false);
        axis->setTitleVisible(false);
        axis->setMinorGridLineVisible(false);
    }
    _y->setRange(0, 100);
    connect(c, &QChart::plotAreaChanged, this, [this] {
        _frameStale = true;
        viewport()->update();
    });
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
        _fills.clear();
        _colours.clear();
        const AppColorScheme colours = CustomAppTheme::currentColors();
        for (const QString &key : keys) {
            const QColor colour = lineColor(key, colours);
            auto *line = new QSplineSeries;
            line->setName(key);
            // The series carry the points and the chart's mapping; the view draws the curves (drawForeground).
            line->setPen(Qt::NoPen);
            line->setPointsVisible(false);
            c->addSeries(line);
            line->attachAxis(_x);
            line->attachAxis(_y);
            QColor fill = colour;
            fill.setAlphaF(0.05F);
            _fills.push_back(fill);
            QColor opaque = colour;
            opaque.setAlphaF(1.0F);
            _colours.push_back(opaque);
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
    _showStep(0.0, false);
    _anim->start();
}

void CpuUsageHistoryChart::_showStep(double t, bool repaint) {
    // Where this step differs from the picture drawn: from the earliest point
    // that moved, a few points back for the curve's reach; all of it when the
    // points' times differ.
    const std::vector<QList<QPointF>> before = _shown;
    bool whole = _frameStale || before.size() != _to.size();
    double movedFrom = std::numeric_limits<double>::infinity();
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
        // The series' own items redo their geometry on every replace: they take the points once, at the end.
        if (t >= 1.0) {
            _lines.series[i]->replace(pts);
        }
        if (!whole && before[i].size() == pts.size()) {
            for (qsizetype k = 0; k < pts.size(); ++k) {
                if (pts[k].x() != before[i][k].x()) {
                    whole = true;
                    break;
                }
                if (pts[k].y() != before[i][k].y()) {
                    movedFrom = std::min(movedFrom, pts[std::max<qsizetype>(0, k - kCurveReach)].x());
                    break;
                }
            }
        } else {
            whole = true;
        }
        _shown[i] = std::move(pts);
    }
    if (whole) {
        _frameStale = true;
    } else if (movedFrom < std::numeric_limits<double>::infinity()) {
        _changedFrom = std::min(_changedFrom, movedFrom);
    }
    if (repaint) {
        viewport()->update();
    }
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

QPolygonF CpuUsageHistoryChart::_scenePoints(std::size_t line) const {
    auto *c = chart();
    QPolygonF at;
    at.reserve(_shown[line].size());
    for (const QPointF &p : _shown[line]) {
        at << c->mapToScene(c->mapToPosition(p, _lines.series[line]));
    }
    return at;
}

void CpuUsageHistoryChart::_renderGrid(const QRectF &plot, const QTransform &toViewport) {
    const qreal dpr = viewport()->devicePixelRatioF();
    if (_grid.size() == viewport()->size() * dpr && _gridPlot == plot && _gridTransform == toViewport) {
        return;
    }
    _gridPlot = plot;
    _gridTransform = toViewport;
    _grid = QImage(viewport()->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    _grid.setDevicePixelRatio(dpr);
    _grid.fill(Qt::transparent);
    QPainter painter(&_grid);
    painter.setTransform(toViewport);
    // At the axes' tick spacing, edges included.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(_gridPen);
    const int columns = std::max(2, _x->tickCount());
    for (int i = 0; i < columns; ++i) {
        const double x = plot.left() + plot.width() * i / (columns - 1);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    const int rows = std::max(2, _y->tickCount());
    for (int i = 0; i < rows; ++i) {
        const double y = plot.top() + plot.height() * i / (rows - 1);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
}

void CpuUsageHistoryChart::_renderFrame() {
    auto *c = chart();
    const QRectF plot = c->mapRectToScene(c->plotArea());
    const QTransform toViewport = viewportTransform();
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = viewport()->size() * dpr;
    _renderGrid(plot, toViewport);
    if (_frame.size() != pixels) {
        _frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _frame.setDevicePixelRatio(dpr);
        _fillsImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _fillsImage.setDevicePixelRatio(dpr);
        _layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _layer.setDevicePixelRatio(dpr);
        _frameStale = true;
    }
    // Only the part a step changed is drawn again (the newest points of a
    // report move, the rest stands); its edge is a few pixels wide of the
    // curve's reach for the antialiased rim. The same drawing clipped gives
    // the same pixels as drawing all of it.
    QRectF area(QPointF(0, 0), QSizeF(viewport()->size()));
    if (!_frameStale && _changedFrom < std::numeric_limits<double>::infinity() && !_lines.series.empty()) {
        const double x = toViewport.map(c->mapToScene(c->mapToPosition(QPointF(_changedFrom, 0), _lines.series[0]))).x();
        area.setLeft(std::max(0.0, std::floor(x) - 3));
    }
    _changedFrom = std::numeric_limits<double>::infinity();
    const QRectF inScene = toViewport.inverted().mapRect(area);
    auto clear = [&](QPainter &on) {
        on.setCompositionMode(QPainter::CompositionMode_Source);
        on.fillRect(area, Qt::transparent);
        on.setCompositionMode(QPainter::CompositionMode_SourceOver);
        on.setClipRect(area);
    };
    QPainter painter(&_fillsImage);
    clear(painter);
    painter.drawImage(QPointF(0, 0), _grid);
    painter.setTransform(toViewport);
    painter.setClipRect(plot.intersected(inScene));
    // The faint fill under each line. At 5 % opacity an antialiased edge
    // cannot be told from a plain one, and costs several times as much.
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < _shown.size() && i < _lines.series.size() && i < _fills.size(); ++i) {
        if (_shown[i].isEmpty()) {
            continue;
        }
        // Straight between the points: under the 2-wide line the curve's bulge cannot be seen, and a polygon fills
        // faster.
        QPolygonF under = _scenePoints(i);
        under << QPointF(under.back().x(), plot.bottom()) << QPointF(under.front().x(), plot.bottom());
        painter.setBrush(_fills[i]);
        painter.drawPolygon(under);
    }
    // The lines go opaque onto a layer that is laid on at 0.8 opacity, which is
    // each line's colour at 0.8 where it crosses none. A 2-wide line is four
    // antialiased hairlines half a pixel apart: the hairline rasteriser draws
    // them in a fraction of the time a 2-wide stroke's outline takes to fill.
    painter.end();
    {
        QPainter lines(&_layer);
        clear(lines);
        lines.setRenderHint(QPainter::Antialiasing);
        lines.setTransform(toViewport);
        lines.setClipRect(plot.adjusted(0, -kLineRoom, 0, kLineRoom).intersected(inScene));
        for (std::size_t i = 0; i < _shown.size() && i < _lines.series.size() && i < _colours.size(); ++i) {
            if (_shown[i].isEmpty()) {
                continue;
            }
            const QPainterPath curve = smoothCurve(_scenePoints(i));
            QPen pen(_colours[i], 1);
            pen.setCosmetic(true);
            pen.setCapStyle(Qt::RoundCap);
            lines.setPen(pen);
            lines.setBrush(Qt::NoBrush);
            for (const QPointF offset : {QPointF(0, -0.5), QPointF(0, 0.5), QPointF(-0.5, 0), QPointF(0.5, 0)}) {
                lines.drawPath(curve.translated(offset));
            }
        }
    }
    QPainter frame(&_frame);
    frame.setCompositionMode(QPainter::CompositionMode_Source);
    frame.setClipRect(area);
    frame.drawImage(QPointF(0, 0), _fillsImage);
    frame.setCompositionMode(QPainter::CompositionMode_SourceOver);
    frame.setOpacity(0.8);
    frame.drawImage(QPointF(0, 0), _layer);
    _frameStale = false;
}

void CpuUsageHistoryChart::resizeEvent(QResizeEvent *event) {
    QChartView::resizeEvent(event);
    _frameStale = true;
}

void CpuUsageHistoryChart::paintEvent(QPaintEvent *) {
    QPainter p(viewport());
    if (_noData) {
        QColor fg = CustomAppTheme::currentColors().onSurface;
        fg.setAlphaF(0.6F);
        p.setPen(fg);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("暂无CPU使用数据"));
        return;
    }
    // A repaint that no step asked for (an expose, a neighbour's repaint) lays on the last picture.
    if (_frameStale || _changedFrom < std::numeric_limits<double>::infinity() ||
        _frame.size() != viewport()->size() * viewport()->devicePixelRatioF()) {
        _renderFrame();
    }
    p.drawImage(QPointF(0, 0), _frame);
}

} // namespace tolvex
