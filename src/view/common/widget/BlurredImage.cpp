#include "view/common/widget/BlurredImage.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

namespace tolvex {

QImage blurredImage(const QPixmap &source, qreal radius) {
    if (source.isNull()) {
        return {};
    }
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(source);
    auto *effect = new QGraphicsBlurEffect;
    effect->setBlurRadius(radius);
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    scene.render(&p, QRectF(QPointF(0, 0), source.deviceIndependentSize()), QRectF(source.rect()));
    return out;
}

} // namespace tolvex
