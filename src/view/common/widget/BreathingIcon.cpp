#include "view/common/widget/BreathingIcon.h"

#include "view/common/widget/AnimationGate.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvex {

namespace {
QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
} // namespace

BreathingIcon::BreathingIcon(const QIcon &icon, const QColor &fromColor, const QColor &toColor, int durationMs,
                             bool isBreathing, QWidget *parent)
    : QWidget(parent), _icon(icon), _fromColor(fromColor), _toColor(toColor), _animation(new QVariantAnimation(this)),
      _gate(new AnimationGate(this, _animation)) {
    setFixedSize(kSize, kSize);
    // A half-period forwards, then backwards, repeating.
    _animation->setDuration(2 * std::max(1, durationMs));
    _animation->setKeyValueAt(0.0, withAlpha(fromColor, 0));
    _animation->setKeyValueAt(0.5, withAlpha(toColor, 1));
    _animation->setKeyValueAt(1.0, withAlpha(fromColor, 0));
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _animated = v.value<QColor>();
        update();
    });
    _animated = withAlpha(fromColor, 0);
    setBreathing(isBreathing);
}

void BreathingIcon::setBreathing(bool on) {
    _isBreathing = on;
    _gate->setWanted(on);
    update();
}

bool BreathingIcon::isAnimating() const { return _animation->state() == QAbstractAnimation::Running; }

QColor BreathingIcon::currentColor() const {
    if (!_isBreathing) {
        return _fromColor;
    }
    // Held still (hidden, minimised, inactive window) it must still say it is on,
    // not stay at whatever faded frame it stopped on.
    return isAnimating() ? _animated : withAlpha(_toColor, 1);
}

void BreathingIcon::paintEvent(QPaintEvent *) {
    // Tint the icon's shape with the current colour.
    QPixmap shape = _icon.pixmap(kSize, kSize);
    QPixmap tinted(shape.size());
    tinted.fill(Qt::transparent);
    {
        QPainter p(&tinted);
        p.drawPixmap(0, 0, shape);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(tinted.rect(), currentColor());
    }
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, kSize, kSize), tinted);
}

} // namespace tolvex
