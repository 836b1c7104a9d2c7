#include "view/desktop/term/widget/sftp/TransferSpinner.h"

#include "view/common/widget/AnimationGate.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvex {

TransferSpinner::TransferSpinner(QWidget *parent) : QWidget(parent) {
    setFixedSize(18, 18);
    _turn = new QVariantAnimation(this);
    _turn->setStartValue(0);
    _turn->setEndValue(360);
    _turn->setDuration(900);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _angle = v.toInt();
        update();
    });
    auto *gate = new AnimationGate(this, _turn);
    gate->setWanted(true);
}

void TransferSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.drawArc(r, -_angle * 16, 270 * 16);
}

} // namespace tolvex
