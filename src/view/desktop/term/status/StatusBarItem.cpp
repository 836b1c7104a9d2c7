#include "view/desktop/term/status/StatusBarItem.h"

#include "core/common/theme/CustomAppTheme.h"
#include "view/common/widget/BreathingIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvex {

StatusBarItem::StatusBarItem(const QIcon &icon, const QColor &fromColor, const QColor &toColor, int breathMs,
                             const QString &text, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(4);
    _icon = new BreathingIcon(icon, fromColor, toColor, breathMs, false, this);
    _label = new QLabel(text, this);
    QFont f = _label->font();
    f.setPixelSize(12);
    _label->setFont(f);
    row->addWidget(_icon);
    row->addWidget(_label);
}

QString StatusBarItem::text() const { return _label->text(); }

void StatusBarItem::setText(const QString &text) { _label->setText(text); }

void StatusBarItem::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    _down = true;
    emit pressed(event->globalPosition().toPoint());
}

void StatusBarItem::mouseReleaseEvent(QMouseEvent *event) {
    const bool wasDown = _down;
    _down = false;
    if (wasDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void StatusBarItem::paintEvent(QPaintEvent *) {
    if (!_hover) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = CustomAppTheme::currentColors().onSurface;
    bg.setAlphaF(0.08F);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 3, -1, -3), 6, 6);
    p.fillPath(path, bg);
}

void StatusBarItem::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void StatusBarItem::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

} // namespace tolvex
