#include "view/common/widget/PageDots.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvex {

namespace {
constexpr int kDot = 8;
constexpr int kWide = 16;
constexpr int kGap = 6;
const QColor kPrimary(0xFF2B64F6);
} // namespace

PageDots::PageDots(int count, QWidget *parent)
    : QWidget(parent), _count(count), _animation(new QVariantAnimation(this)) {
    _animation->setDuration(200);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toReal();
        update();
    });
    setFixedHeight(kDot + 4);
}

void PageDots::setCurrent(int index) {
    if (index == _current) {
        return;
    }
    _previous = _current;
    _current = index;
    _progress = 0;
    _animation->stop();
    _animation->start();
}

QSize PageDots::sizeHint() const { return {_count * (kDot + kGap) + (kWide - kDot), kDot + 4}; }

void PageDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int total = sizeHint().width();
    qreal x = (width() - total) / 2.0;
    QColor grey(Qt::gray);
    grey.setAlphaF(0.4f);
    for (int i = 0; i < _count; ++i) {
        qreal share = 0; // how far this dot is the current one
        if (i == _current) {
            share = _progress;
        } else if (i == _previous) {
            share = 1 - _progress;
        }
        const qreal w = kDot + (kWide - kDot) * share;
        QColor c = i == _current || i == _previous
                       ? QColor::fromRgbF(grey.redF() + (kPrimary.redF() - grey.redF()) * share,
                                          grey.greenF() + (kPrimary.greenF() - grey.greenF()) * share,
                                          grey.blueF() + (kPrimary.blueF() - grey.blueF()) * share,
                                          grey.alphaF() + (1 - grey.alphaF()) * share)
                       : grey;
        painter.setBrush(c);
        painter.drawRoundedRect(QRectF(x, 2, w, kDot), kDot / 2.0, kDot / 2.0);
        x += w + kGap;
    }
}

} // namespace tolvex
