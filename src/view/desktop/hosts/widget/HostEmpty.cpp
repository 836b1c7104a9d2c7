/*
 * Paints the placeholder for an empty host list directly, without child widgets: three server
 * frames in the theme's primary colour with a line of text below. Positions are worked out on each
 * paint, so they follow the widget's current size.
 */
#include "view/desktop/hosts/widget/HostEmpty.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QPainter>

namespace tolvex {

HostEmpty::HostEmpty(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("HostEmpty")); }

void HostEmpty::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColorScheme c = CustomAppTheme::currentColors();
    // Takes 4% of the whole window's width, so 1000 pixels give a gap of 40.
    const int top = int((window() ? window()->width() : width()) * 0.04);
    const QRect art((width() - 300) / 2, top, 300, 300);
    // A stack of empty server frames in place of the animation.
    QColor line = c.primary;
    line.setAlphaF(0.55);
    p.setPen(QPen(line, 3));
    for (int i = 0; i < 3; ++i) {
        // Frames 44 high start every 56 pixels, leaving gaps of 12.
        const QRect box(art.left() + 70, art.top() + 70 + i * 56, 160, 44);
        p.drawRoundedRect(box, 8, 8);
        p.setBrush(line);
        p.drawEllipse(QPoint(box.right() - 20, box.center().y()), 4, 4);
        // Without this the next frame would be filled with the dot's colour.
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(c.onSurface);
    QFont f = font();
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRect(0, art.bottom(), width(), 40), Qt::AlignCenter, QStringLiteral("暂无主机"));
}

} // namespace tolvex
