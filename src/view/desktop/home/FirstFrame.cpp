#include "view/desktop/home/FirstFrame.h"

#include <QEvent>
#include <QTimer>

namespace tolvex {

void FirstFrame::then(QWidget *window, QObject *context, std::function<void()> work) {
    auto *watch = new FirstFrame(window, context, std::move(work));
    if (!window) {
        QTimer::singleShot(0, watch, [watch] { watch->run(); });
        return;
    }
    window->installEventFilter(watch);
    QTimer::singleShot(kLatestMs, watch, [watch] { watch->run(); });
}

FirstFrame::FirstFrame(QWidget *window, QObject *context, std::function<void()> work)
    : QObject(context), _window(window), _context(context), _work(std::move(work)) {}

bool FirstFrame::eventFilter(QObject *watched, QEvent *event) {
    // The top level is painted first and the frame is flushed at the end of
    // the same event: a zero timer runs once the frame is on screen.
    if (watched == _window && event->type() == QEvent::Paint) {
        _window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { run(); });
    }
    return false;
}

void FirstFrame::run() {
    if (!_work) {
        return;
    }
    if (_window) {
        _window->removeEventFilter(this);
    }
    auto work = std::move(_work);
    _work = nullptr;
    deleteLater();
    if (_context) {
        work();
    }
}

} // namespace tolvex
