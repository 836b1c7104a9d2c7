#include "view/desktop/home/ResizeGrip.h"

#include <QMouseEvent>
#include <QWindow>

namespace tolvex {

ResizeGrip::ResizeGrip(Qt::Edges edges, QWidget *parent) : QWidget(parent), _edges(edges) {
    setObjectName(QStringLiteral("resizeGrip"));
    const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (h && v) {
        const bool main = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else {
        setCursor(h ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
}

void ResizeGrip::place(const QSize &host) {
    const int b = kBorder;
    const int c = 2 * kBorder; // corners are a little larger to be easy to hit
    const int w = host.width();
    const int hh = host.height();
    QRect r;
    if (_edges == Qt::TopEdge)
        r = {c, 0, w - 2 * c, b};
    else if (_edges == Qt::BottomEdge)
        r = {c, hh - b, w - 2 * c, b};
    else if (_edges == Qt::LeftEdge)
        r = {0, c, b, hh - 2 * c};
    else if (_edges == Qt::RightEdge)
        r = {w - b, c, b, hh - 2 * c};
    else if (_edges == (Qt::TopEdge | Qt::LeftEdge))
        r = {0, 0, c, c};
    else if (_edges == (Qt::TopEdge | Qt::RightEdge))
        r = {w - c, 0, c, c};
    else if (_edges == (Qt::BottomEdge | Qt::LeftEdge))
        r = {0, hh - c, c, c};
    else
        r = {w - c, hh - c, c, c};
    setGeometry(r);
}

void ResizeGrip::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        if (QWindow *handle = window()->windowHandle()) {
            handle->startSystemResize(_edges);
        }
        event->accept();
    }
}

} // namespace tolvex
