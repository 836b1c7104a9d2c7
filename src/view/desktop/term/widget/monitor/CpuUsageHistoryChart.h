#pragma once

#include "core/model/supervisory_models/CpuModels.h"

#include <QChartView>
#include <QImage>
#include <QPainterPath>
#include <QPolygonF>
#include <QPen>
#include <QStringList>

#include <limits>
#include <utility>
#include <vector>

class QSplineSeries;
class QValueAxis;
class QVariantAnimation;

namespace tolvex {

// The line series the chart builds and their keys, in the same order; the
// tooltip names a line by its index in keys.
struct LineChartBarResult {
    std::vector<QSplineSeries *> series;
    QStringList keys;
};

// CPU usage over time: one smooth line per series, in the given order.
class CpuUsageHistoryChart : public QChartView {
    Q_OBJECT
public:
    using Series = std::vector<std::pair<QString, std::vector<CpuUsagePoint>>>;

    // A change of the data moves the lines over 150 ms, linearly, drawn in three steps.
    static constexpr int kAnimationMs = 150;
    static constexpr int kAnimationSteps = 3;

    explicit CpuUsageHistoryChart(QWidget *parent = nullptr);
    // Replaces the data; the lines keep their objects while the keys stay.
    void setSeries(Series series);

    const LineChartBarResult &lines() const { return _lines; }
    bool showsNoData() const { return _noData; }
    std::pair<qint64, qint64> timeRange() const { return _range; }
    // The line through the points (in any coordinates with y growing either way).
    static QPainterPath smoothCurve(const QPolygonF &points);
    // The tooltip for a position in the widget: one line per series with a
    // point within 10 pixels in x of the nearest one, empty when none.
    QString tooltipAt(const QPointF &pos) const;

    // The points of line i as drawn now; the line's series takes them when a change has ended.
    const QList<QPointF> &shownPoints(std::size_t line) const { return _shown.at(line); }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    // The chart's items draw nothing (no background, axes or pens): the view
    // draws the picture itself, once per step of a change, and lays it on.
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The tooltip's text and the middle of the points it names (viewport pixels).
    std::pair<QString, QPointF> _touch(const QPointF &pos) const;
    // Shows the lines a fraction t of the way from the old data to the new. The
    // start of a change is not drawn on its own: the picture before it stands
    // until the first step.
    void _showStep(double t, bool repaint = true);
    // The points of line i as shown now, in scene coordinates.
    QPolygonF _scenePoints(std::size_t line) const;
    // Draws grid, fills and lines into _frame.
    void _renderFrame();
    // The grid into _grid, when the plot area or the size changed.
    void _renderGrid(const QRectF &plot, const QTransform &toViewport);

    LineChartBarResult _lines;
    std::vector<QColor> _fills;   // per line, its colour at 0.05 opacity
    std::vector<QColor> _colours; // per line, opaque: the layer adds the 0.8 opacity
    QPen _gridPen;
    QImage _layer; // the lines, before they are laid on
    QImage _frame;      // the whole picture as last drawn
    QImage _fillsImage; // the grid and the fills, beneath the lines
    bool _frameStale = true; // all of the picture is to be drawn again
    // The earliest time (x) from which a step changed the picture; infinite when none did.
    double _changedFrom = std::numeric_limits<double>::infinity();
    // How many points before a moved one the curve through them moves too.
    static constexpr int kCurveReach = 3;
    QImage _grid;  // the grid alone: it changes only with the plot area
    QRectF _gridPlot;
    QTransform _gridTransform;
    Series _data;
    QValueAxis *_x;
    QValueAxis *_y;
    std::pair<qint64, qint64> _range{0, 0};
    bool _noData = true;
    QVariantAnimation *_anim;
    int _step = 0;
    // The points of each line: shown now, where the change started, where it ends.
    std::vector<QList<QPointF>> _shown;
    std::vector<QList<QPointF>> _from;
    std::vector<QList<QPointF>> _to;
};

} // namespace tolvex
