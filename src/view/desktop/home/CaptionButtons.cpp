/*
 * Draws the three caption buttons of a window at run time and passes their clicks on to the
 * top-level window. The constructor lays out and wires the buttons, while refresh() builds their
 * icons and style sheets from the theme value, the pixel ratio and the maximised state. None of
 * these inputs is stored, so refresh() must run again after a change: theme changes and the
 * maximise button trigger it here, and HomePage calls it when the window state changes.
 */
#include "view/desktop/home/CaptionButtons.h"

#include "core/common/theme/AppGlobals.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace tolvex {

namespace {

enum class Glyph { Minimize, Maximize, Restore, Close };

// The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 1.5 it holds
// 69 by 45 pixels, while the centre stays at (23, 15) and the drawing code needs no scaling.
QIcon glyphIcon(Glyph g, const QColor &color, qreal dpr) {
    const int w = 46;
    const int h = 30;
    QPixmap pm(qRound(w * dpr), qRound(h * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.1);
    p.setPen(pen);
    const QPointF c(w / 2.0, h / 2.0);
    const double r = 5;
    switch (g) {
    case Glyph::Minimize: p.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y())); break;
    case Glyph::Maximize: p.drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r)); break;
    case Glyph::Restore:
        // The front square spans (18, 12) to (26, 20). The polyline traces just the visible edges
        // of the square behind it, from (20, 12) round to (26, 18), so no line crosses the front
        // one.
        p.drawRect(QRectF(c.x() - r, c.y() - r + 2, 2 * r - 2, 2 * r - 2));
        p.drawPolyline(QPolygonF{QPointF(c.x() - r + 2, c.y() - r + 2), QPointF(c.x() - r + 2, c.y() - r),
                                 QPointF(c.x() + r, c.y() - r), QPointF(c.x() + r, c.y() + r - 2),
                                 QPointF(c.x() + r - 2, c.y() + r - 2)});
        break;
    case Glyph::Close:
        p.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        p.drawLine(QPointF(c.x() + r, c.y() - r), QPointF(c.x() - r, c.y() + r));
        break;
    }
    return QIcon(pm);
}

} // namespace

CaptionButtons::CaptionButtons(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("captionButtons"));
    setFixedSize(kWidth, kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto make = [this, row](const char *name) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // Three widths of 46 fill kWidth (138) exactly, as the row has no margins or spacing;
        // change them together.
        b->setFixedSize(46, kHeight);
        b->setIconSize(QSize(46, kHeight));
        // A click must not take the keyboard focus away from the page.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    _min = make("captionMinimize");
    _max = make("captionMaximize");
    _close = make("captionClose");
    connect(_min, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(_max, &QToolButton::clicked, this, [this] {
        if (window()->isMaximized()) {
            window()->showNormal();
        } else {
            window()->showMaximized();
        }
        refresh();
    });
    // Goes through the window's closeEvent, so an interceptor set on MainWindow can still hold the
    // close back.
    connect(_close, &QToolButton::clicked, this, [this] { window()->close(); });
    mainThemeModel().watch(this, [this] { refresh(); });
    refresh();
}

void CaptionButtons::refresh() {
    const bool dark = mainThemeModel().value() == 1;
    const QColor fg = dark ? QColor(255, 255, 255, 220) : QColor(0, 0, 0, 200);
    const qreal dpr = devicePixelRatioF();
    const bool maximized = window() && window()->isMaximized();
    _min->setIcon(glyphIcon(Glyph::Minimize, fg, dpr));
    _max->setIcon(glyphIcon(maximized ? Glyph::Restore : Glyph::Maximize, fg, dpr));
    _close->setIcon(glyphIcon(Glyph::Close, fg, dpr));
    const QString hover = dark ? QStringLiteral("rgba(255,255,255,0.10)") : QStringLiteral("rgba(0,0,0,0.08)");
    const QString base = QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                        "QToolButton:hover { background: %1; }")
                             .arg(hover);
    _min->setStyleSheet(base);
    _max->setStyleSheet(base);
    _close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                         "QToolButton:hover { background: rgb(232,17,35); }"));
}

} // namespace tolvex
