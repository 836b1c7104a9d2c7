#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

namespace tolvex {

// Runs fn on the UI thread's event loop, from any thread.
template <class F>
void postToUi(F &&fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(fn), Qt::QueuedConnection);
}

} // namespace tolvex
