#include "view/common/widget/BreathEffectWidget.h"

#include "view/common/widget/AnimationGate.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvex {

BreathEffectWidget::BreathEffectWidget(const QIcon &icon, int periodMs, int size, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _animation(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    // One period up, one period down, without end.
    _animation->setDuration(2 * std::max(1, periodMs));
    _animation->setKeyValueAt(0.0, 0.0);
    _animation->setKeyValueAt(0.5, 1.0);
    _animation->setKeyValueAt(1.0, 0.0);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toReal();
        update();
    });
    (new AnimationGate(this, _animation))->setWanted(true);
}

bool BreathEffectWidget::isAnimating() const { return _animation->state() == QAbstractAnimation::Running; }

void BreathEffectWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setOpacity(opacity());
    _icon.paint(&painter, QRect(0, 0, _size, _size));
}

BreathEffectWidget *BreathEffectExtension::breath(const QIcon &icon, int periodMs, QWidget *parent) {
    return new BreathEffectWidget(icon, periodMs, 16, parent);
}

} // namespace tolvex
