#include "emulator/ui/TerminalTimings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>

namespace tolvex::emu {

qint64 TerminalTimings::nowMs() const {
    if (now)
        return now();
    static const QElapsedTimer start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return start.elapsed();
}

int TerminalTimings::longPressInterval() const {
    return longPressMs >= 0 ? longPressMs : QGuiApplication::styleHints()->mousePressAndHoldInterval();
}

} // namespace tolvex::emu
