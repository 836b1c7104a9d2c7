#include "view/desktop/term/status/StatusIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tolvex {

QIcon statusIcon(StatusIconKind kind, const QColor &color, int size) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(QPen(color, s / 12.0 + 0.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    auto box = [&](double x0, double y0, double x1, double y1) { return QRectF(at(x0, y0), at(x1, y1)); };
    auto bulb = [&](double cx, double top, double r) {
        QPainterPath path;
        path.moveTo(at(cx - r * 0.45, top + r * 1.75));
        path.arcTo(box(cx - r, top, cx + r, top + 2 * r), 235, -290);
        path.lineTo(at(cx + r * 0.45, top + r * 1.75));
        p.drawPath(path);
        p.drawLine(at(cx - r * 0.4, top + r * 2.1), at(cx + r * 0.4, top + r * 2.1));
    };
    switch (kind) {
    case StatusIconKind::noteEdit:
        p.drawPolyline(QPolygonF{at(0.55, 0.15), at(0.15, 0.15), at(0.15, 0.85), at(0.85, 0.85), at(0.85, 0.5)});
        p.drawLine(at(0.45, 0.6), at(0.85, 0.2));
        break;
    case StatusIconKind::linkAdd:
        p.drawRoundedRect(box(0.08, 0.38, 0.48, 0.62), s * 0.12, s * 0.12);
        p.drawRoundedRect(box(0.36, 0.38, 0.76, 0.62), s * 0.12, s * 0.12);
        p.drawLine(at(0.86, 0.12), at(0.86, 0.36));
        p.drawLine(at(0.74, 0.24), at(0.98, 0.24));
        break;
    case StatusIconKind::twoArrows:
        p.drawLine(at(0.12, 0.35), at(0.85, 0.35));
        p.drawPolyline(QPolygonF{at(0.68, 0.18), at(0.85, 0.35), at(0.68, 0.52)});
        p.drawLine(at(0.15, 0.68), at(0.88, 0.68));
        p.drawPolyline(QPolygonF{at(0.32, 0.51), at(0.15, 0.68), at(0.32, 0.85)});
        break;
    case StatusIconKind::bulb: bulb(0.5, 0.1, 0.28); break;
    case StatusIconKind::keyboard:
        p.drawRoundedRect(box(0.06, 0.25, 0.94, 0.78), s * 0.08, s * 0.08);
        for (double x : {0.25, 0.42, 0.58, 0.75}) {
            p.drawPoint(at(x, 0.42));
        }
        p.drawLine(at(0.3, 0.62), at(0.7, 0.62));
        break;
    case StatusIconKind::refresh: {
        QPainterPath path;
        path.arcMoveTo(box(0.18, 0.18, 0.82, 0.82), 60);
        path.arcTo(box(0.18, 0.18, 0.82, 0.82), 60, 300);
        p.drawPath(path);
        p.drawPolyline(QPolygonF{at(0.52, 0.1), at(0.68, 0.22), at(0.52, 0.34)});
        break;
    }
    case StatusIconKind::bulbCircle:
        p.drawEllipse(box(0.06, 0.06, 0.94, 0.94));
        bulb(0.5, 0.24, 0.17);
        break;
    case StatusIconKind::code:
        p.drawPolyline(QPolygonF{at(0.32, 0.28), at(0.1, 0.5), at(0.32, 0.72)});
        p.drawPolyline(QPolygonF{at(0.68, 0.28), at(0.9, 0.5), at(0.68, 0.72)});
        p.drawLine(at(0.58, 0.2), at(0.42, 0.8));
        break;
    case StatusIconKind::record:
        p.drawEllipse(box(0.1, 0.1, 0.9, 0.9));
        p.setBrush(color);
        p.drawEllipse(box(0.32, 0.32, 0.68, 0.68));
        break;
    case StatusIconKind::screen:
        p.drawRoundedRect(box(0.08, 0.15, 0.92, 0.7), s * 0.06, s * 0.06);
        p.drawLine(at(0.5, 0.7), at(0.5, 0.85));
        p.drawLine(at(0.3, 0.86), at(0.7, 0.86));
        break;
    case StatusIconKind::memoryChip:
        p.drawRect(box(0.25, 0.25, 0.75, 0.75));
        for (double v : {0.38, 0.5, 0.62}) {
            p.drawLine(at(v, 0.08), at(v, 0.25));
            p.drawLine(at(v, 0.75), at(v, 0.92));
            p.drawLine(at(0.08, v), at(0.25, v));
            p.drawLine(at(0.75, v), at(0.92, v));
        }
        break;
    case StatusIconKind::folderOpen:
        p.drawPolyline(
            QPolygonF{at(0.08, 0.8), at(0.08, 0.2), at(0.38, 0.2), at(0.46, 0.3), at(0.82, 0.3), at(0.82, 0.45)});
        p.drawPolygon(QPolygonF{at(0.08, 0.8), at(0.22, 0.45), at(0.95, 0.45), at(0.8, 0.8)});
        break;
    case StatusIconKind::arrowUp:
        p.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        p.drawPolyline(QPolygonF{at(0.25, 0.4), at(0.5, 0.15), at(0.75, 0.4)});
        break;
    case StatusIconKind::arrowDown:
        p.drawLine(at(0.5, 0.15), at(0.5, 0.85));
        p.drawPolyline(QPolygonF{at(0.25, 0.6), at(0.5, 0.85), at(0.75, 0.6)});
        break;
    case StatusIconKind::editLocation: {
        QPainterPath pin;
        pin.moveTo(at(0.5, 0.92));
        pin.cubicTo(at(0.1, 0.5), at(0.15, 0.08), at(0.5, 0.08));
        pin.cubicTo(at(0.85, 0.08), at(0.9, 0.5), at(0.5, 0.92));
        p.drawPath(pin);
        p.drawLine(at(0.38, 0.5), at(0.62, 0.28));
        break;
    }
    case StatusIconKind::computer:
        p.drawRoundedRect(box(0.1, 0.15, 0.9, 0.65), s * 0.05, s * 0.05);
        p.drawLine(at(0.05, 0.82), at(0.95, 0.82));
        break;
    case StatusIconKind::film:
        p.drawRect(box(0.15, 0.1, 0.85, 0.9));
        p.drawLine(at(0.3, 0.1), at(0.3, 0.9));
        p.drawLine(at(0.7, 0.1), at(0.7, 0.9));
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
        break;
    case StatusIconKind::stop:
        p.setBrush(color);
        p.drawRoundedRect(box(0.22, 0.22, 0.78, 0.78), s * 0.06, s * 0.06);
        break;
    }
    return QIcon(pm);
}

} // namespace tolvex
