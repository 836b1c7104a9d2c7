#include "view/common/widget/BlurPanelDialog.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvex {

namespace {
QImage blur(const QPixmap &source, qreal radius) {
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
    out.fill(Qt::transparent);
    QPainter painter(&out);
    scene.render(&painter, QRectF(), QRectF(0, 0, source.width(), source.height()));
    return out;
}
} // namespace

BlurPanelDialog::BlurPanelDialog(QWidget *window, const QColor &panelColor, int width, int height, int padding)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), _panel(new QWidget(this)), _panelColor(panelColor),
      _panelSize(width, height), _padding(padding) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    if (window) {
        _blurred = blur(window->grab(), kBlurRadius);
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    } else {
        resize(width + 40, height + 40);
    }
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(padding, padding, padding, padding);
    _panel->setGeometry(panelRect());
}

QRect BlurPanelDialog::panelRect() const {
    QRect r(QPoint(0, 0), _panelSize);
    r.moveCenter(rect().center());
    return r;
}

void BlurPanelDialog::setContent(QWidget *content) {
    if (content) {
        _panel->layout()->addWidget(content);
    }
}

void BlurPanelDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    _panel->setGeometry(panelRect());
}

void BlurPanelDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect panel = panelRect();
    QPainterPath shape;
    shape.addRoundedRect(panel, kPanelRadius, kPanelRadius);
    painter.setClipPath(shape);
    if (!_blurred.isNull()) {
        painter.drawImage(panel, _blurred, panel);
    }
    painter.fillPath(shape, _panelColor);
}

void BlurPanelDialog::mousePressEvent(QMouseEvent *event) {
    if (!panelRect().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace tolvex
