#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace tolvex::test {

// Runs the event loop for a while (animations, repaints), for screenshots.
inline void settleFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Deletes every top-level window; a child window that went with its parent is
// skipped.
inline void deleteTopLevelWindows() {
    std::vector<QPointer<QWidget>> tops;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        tops.emplace_back(w);
    }
    for (const QPointer<QWidget> &w : tops) {
        delete w.data();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tolvex::test
