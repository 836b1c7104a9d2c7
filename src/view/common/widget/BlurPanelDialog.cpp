#include "view/common/widget/BlurPanelDialog.h"

#include "view/common/widget/BlurredImage.h"
#include "view/common/widget/OverlayWatch.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvex {


BlurPanelDialog::BlurPanelDialog(QWidget *window, const QColor &panelColor, int width, int height, int padding)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), _panel(new QWidget(this)), _panelColor(panelColor),
      _panelSize(width, height), _padding(padding) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    OverlayWatch::track(this);
    auto *layout = new QVBoxLayout(_panel);
    layout->setContentsMargins(padding, padding, padding, padding);
    if (window) {
        // A child over the whole window: painting over the page works on any
        // display, where a translucent window turns black without a compositor.
        setWindowFlags(Qt::Widget);
        window->installEventFilter(this);
        // A dialog that is no window is only hidden when it finishes.
        connect(this, &QDialog::finished, this, [this] {
            if (testAttribute(Qt::WA_DeleteOnClose)) {
                deleteLater();
            }
        });
        _blurred = blurredImage(window->grab(), kBlurRadius);
        setGeometry(window->rect());
    }
    _fitWindow();
}

QSize BlurPanelDialog::_currentPanelSize() const {
    QSize size = _panelSize;
    if (size.width() <= 0 || size.height() <= 0) {
        const QSize content = _panel->layout()->sizeHint().expandedTo(_panel->layout()->minimumSize());
        if (size.width() <= 0) {
            size.setWidth(content.width());
        }
        if (size.height() <= 0) {
            size.setHeight(_panel->layout()->hasHeightForWidth() ? _panel->layout()->heightForWidth(size.width())
                                                                 : content.height());
        }
    }
    return size;
}

QRect BlurPanelDialog::panelRect() const {
    if (_bottomSheet && !isWindow()) {
        const int width = _panelSize.width() > 0 ? std::min(_panelSize.width(), this->width()) : this->width();
        int contentHeight = _panel->layout()->hasHeightForWidth() ? _panel->layout()->heightForWidth(width)
                                                                  : _panel->layout()->sizeHint().height();
        const int height = std::min(std::max(contentHeight, 0), this->height() * 3 / 4);
        return {(this->width() - width) / 2, this->height() - height, width, height};
    }
    QRect r(QPoint(0, 0), _currentPanelSize());
    r.moveCenter(rect().center());
    return r;
}

void BlurPanelDialog::setBottomSheet(bool sheet) {
    _bottomSheet = sheet;
    _fitWindow();
}

void BlurPanelDialog::setContent(QWidget *content) {
    if (content) {
        _panel->layout()->addWidget(content);
        _fitWindow();
    }
}

void BlurPanelDialog::_fitWindow() {
    if (!isWindow()) {
        setGeometry(parentWidget()->rect());
    } else {
        resize(_currentPanelSize());
    }
    _panel->setGeometry(panelRect());
}

bool BlurPanelDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        _fitWindow();
        // The backdrop is the page at its old size: taken again once the page has laid itself out.
        if (!_backdropQueued) {
            _backdropQueued = true;
            QTimer::singleShot(0, this, [this] { _retakeBackdrop(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BlurPanelDialog::_retakeBackdrop() {
    _backdropQueued = false;
    QWidget *window = parentWidget();
    if (!window || isWindow()) {
        return;
    }
    // The page without this dialog over it: the window's own background,
    // then every other child in stacking order.
    QPixmap page(window->size() * window->devicePixelRatioF());
    page.setDevicePixelRatio(window->devicePixelRatioF());
    page.fill(Qt::transparent);
    {
        QPainter p(&page);
        window->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (QObject *o : window->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w != this && !w->isWindow() && w->isVisible()) {
                w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
            }
        }
    }
    _blurred = blurredImage(page, kBlurRadius);
    update();
}

void BlurPanelDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    _fitWindow();
    if (!isWindow()) {
        raise();
        _takeFocus();
    }
}

void BlurPanelDialog::_takeFocus() {
    // A child gets no focus of its own when shown: keys would still reach the page.
    const QWidget *focused = QApplication::focusWidget();
    if (focused && isAncestorOf(focused)) {
        return;
    }
    if (QWidget *chosen = focusWidget(); chosen && isAncestorOf(chosen)) {
        chosen->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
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
    if (_bottomSheet && !isWindow()) {
        // Rounded on top; the lower corners run past the window's edge.
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(panel).adjusted(0, 0, 0, _panelRadius), _panelRadius, _panelRadius);
        QPainterPath inside;
        inside.addRect(panel);
        shape = rounded.intersected(inside);
    } else {
        shape.addRoundedRect(panel, _panelRadius, _panelRadius);
    }
    if (!isWindow()) {
        // The page stays visible, dimmed, around the panel.
        QPainterPath outside;
        outside.addRect(rect());
        painter.fillPath(outside.subtracted(shape), QColor::fromRgba(kDim));
    } else {
        // A window of its own is opaque: nothing shows through its corners.
        QColor solid = _panelColor;
        solid.setAlpha(255);
        painter.fillRect(rect(), solid);
    }
    painter.setClipPath(shape);
    if (!_blurred.isNull()) {
        painter.drawImage(panel, _blurred, panel);
    }
    painter.fillPath(shape, _panelColor);
}

void BlurPanelDialog::mousePressEvent(QMouseEvent *event) {
    if (!panelRect().contains(event->position().toPoint())) {
        if (_closesOnOutsidePress) {
            reject();
        }
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace tolvex
