#include "view/common/TermIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tolvex {

QIcon termIcon(TermIconKind kind, const QColor &color, int size) {
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size / 10.0 + 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const double s = size;
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    switch (kind) {
    case TermIconKind::chevronLeft: p.drawPolyline(QPolygonF{at(0.62, 0.25), at(0.38, 0.5), at(0.62, 0.75)}); break;
    case TermIconKind::chevronRight: p.drawPolyline(QPolygonF{at(0.38, 0.25), at(0.62, 0.5), at(0.38, 0.75)}); break;
    case TermIconKind::menu:
        for (double y : {0.3, 0.5, 0.7}) {
            p.drawLine(at(0.22, y), at(0.78, y));
        }
        break;
    case TermIconKind::plus:
        p.drawLine(at(0.5, 0.22), at(0.5, 0.78));
        p.drawLine(at(0.22, 0.5), at(0.78, 0.5));
        break;
    case TermIconKind::close:
        p.drawLine(at(0.3, 0.3), at(0.7, 0.7));
        p.drawLine(at(0.7, 0.3), at(0.3, 0.7));
        break;
    case TermIconKind::search:
        p.drawEllipse(QRectF(at(0.2, 0.2), at(0.62, 0.62)));
        p.drawLine(at(0.58, 0.58), at(0.8, 0.8));
        break;
    case TermIconKind::chart:
        p.drawPolyline(QPolygonF{at(0.15, 0.72), at(0.38, 0.45), at(0.55, 0.6), at(0.85, 0.28)});
        p.drawLine(at(0.15, 0.85), at(0.85, 0.85));
        break;
    case TermIconKind::terminal:
        p.drawRoundedRect(QRectF(at(0.12, 0.2), at(0.88, 0.8)), s * 0.08, s * 0.08);
        p.drawPolyline(QPolygonF{at(0.28, 0.38), at(0.42, 0.5), at(0.28, 0.62)});
        p.drawLine(at(0.48, 0.64), at(0.68, 0.64));
        break;
    case TermIconKind::play:
        p.setBrush(color);
        p.drawPolygon(QPolygonF{at(0.32, 0.22), at(0.78, 0.5), at(0.32, 0.78)});
        break;
    case TermIconKind::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(0.28, 0.22), at(0.44, 0.78)), s * 0.03, s * 0.03);
        p.drawRoundedRect(QRectF(at(0.56, 0.22), at(0.72, 0.78)), s * 0.03, s * 0.03);
        break;
    case TermIconKind::check: p.drawPolyline(QPolygonF{at(0.2, 0.52), at(0.42, 0.74), at(0.8, 0.28)}); break;
    }
    return QIcon(pm);
}

} // namespace tolvex
