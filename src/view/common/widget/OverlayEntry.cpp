#include "view/common/widget/OverlayEntry.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvex {

OverlayEntry::OverlayEntry(QWidget *window, QWidget *dialog)
    : QWidget(window), _panel(new QWidget(this)), _fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (window) {
        window->installEventFilter(this);
        setGeometry(window->rect());
    }
    _panel->setObjectName(QStringLiteral("overlayPanel"));
    _panel->setAttribute(Qt::WA_StyledBackground);
    _panel->setStyleSheet(QStringLiteral("QWidget#overlayPanel { background: palette(window); border-radius: 10px; }"));
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (dialog) {
        layout->addWidget(dialog);
    }
    _panel->setGeometry(panelRect());

    auto *effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0);
    setGraphicsEffect(effect);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(kFadeMs);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this, effect](const QVariant &v) {
        _opacity = v.toReal();
        effect->setOpacity(_opacity);
    });
}

QRect OverlayEntry::panelRect() const {
    QRect r(0, 0, kPanelWidth, kPanelHeight);
    r.moveCenter(rect().center());
    return r;
}

void OverlayEntry::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    raise();
    _fade->start();
}

bool OverlayEntry::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _panel->setGeometry(panelRect());
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayEntry::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void OverlayEntry::mousePressEvent(QMouseEvent *event) {
    // Presses inside the panel belong to the dialog's own controls.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        emit dismissRequested();
    }
    event->accept();
}

} // namespace tolvex
