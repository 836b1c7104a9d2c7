#include "view/common/widget/ToggleSwitch.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QPainter>

namespace tolvex {

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor off = c.onSurface;
    off.setAlphaF(0.25F);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? c.primary : off);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - d - 2 : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

} // namespace tolvex
