#pragma once

#include "core/common/util/OneShot.h"

#include <QCoreApplication>
#include <QTimer>

namespace tolvex {

// A pause on the event loop.
inline OneShot<> delayMs(int ms) {
    OneShot<> done;
    QTimer::singleShot(ms, QCoreApplication::instance(), [done] { done.complete(); });
    return done;
}

} // namespace tolvex
