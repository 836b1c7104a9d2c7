#include "view/common/widget/ClickBurstGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <cmath>

namespace tolvex {

QPointer<ClickBurstGuard> ClickBurstGuard::_current;

void ClickBurstGuard::afterOpeningClick(QPointF at, Clock clock) {
    delete _current.data();
    _current = new ClickBurstGuard(at, std::move(clock));
}

ClickBurstGuard::ClickBurstGuard(QPointF at, Clock clock) : QObject(qApp), _at(at), _clock(std::move(clock)) {
    _quietUntil = _now() + QApplication::doubleClickInterval();
    qApp->installEventFilter(this);
}

qint64 ClickBurstGuard::_now() const {
    if (_clock) {
        return _clock();
    }
    static QElapsedTimer steady;
    if (!steady.isValid()) {
        steady.start();
    }
    return steady.elapsed();
}

bool ClickBurstGuard::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && _swallowed == Qt::NoButton) {
        _end(); // the user has gone on: typing ends the burst
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) {
        return QObject::eventFilter(watched, event);
    }
    // The first copy of an event (the window's) is the one swallowed: no widget sees it then.
    auto *mouse = static_cast<QMouseEvent *>(event);
    const qint64 now = _now();
    if (type == QEvent::MouseButtonRelease) {
        if (_swallowed.testFlag(mouse->button())) {
            _swallowed &= ~mouse->button();
            _quietUntil = now + QApplication::doubleClickInterval(); // the next click may still belong
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseMove) {
        return (mouse->buttons() & _swallowed) != Qt::NoButton;
    }
    const QPointF off = mouse->globalPosition() - _at;
    if (now < _quietUntil && std::hypot(off.x(), off.y()) <= kRadius) {
        _swallowed |= mouse->button();
        return true;
    }
    // A press let through (elsewhere, or after the quiet interval) is the
    // user's next gesture: the burst is over, and its release is its own.
    _swallowed &= ~mouse->button();
    if (_swallowed == Qt::NoButton) {
        _end();
    }
    return false;
}

void ClickBurstGuard::_end() {
    qApp->removeEventFilter(this);
    if (_current == this) {
        _current = nullptr;
    }
    deleteLater();
}

} // namespace tolvex
