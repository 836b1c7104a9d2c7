#pragma once

#include <QColor>
#include <QIcon>

namespace tolvex {

// The status bar's line icons, drawn rather than shipped.
enum class StatusIconKind {
    noteEdit,
    linkAdd,
    twoArrows,
    bulb,
    keyboard,
    refresh,
    bulbCircle,
    code,
    record,
    screen,
    memoryChip,
    folderOpen,
    arrowUp,
    arrowDown,
    editLocation,
    computer,
    film,
    stop,
};

QIcon statusIcon(StatusIconKind kind, const QColor &color, int size = 16);

} // namespace tolvex
