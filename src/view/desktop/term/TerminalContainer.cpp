#include "view/desktop/term/TerminalContainer.h"

#include <QResizeEvent>

namespace tolvex {

TerminalContainer::TerminalContainer(QWidget *child, std::function<void(QSize)> onSize, QWidget *parent)
    : QWidget(parent), _child(child), _onSize(std::move(onSize)) {
    _child->setParent(this);
}

void TerminalContainer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _layout();
}

void TerminalContainer::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _layout();
}

void TerminalContainer::_layout() {
    _child->setGeometry(rect());
    if (_onSize) {
        _onSize(size());
    }
}

} // namespace tolvex
