#pragma once

#include "core/model/shortcut_command/ShortcutCommand.h"

#include <QList>

namespace tolvex {

// The built-in table of common Linux and Unix commands.
class ShortcutCommands {
public:
    static constexpr int kRowCount = 909;

    // The rows in table order, built on first use and kept for the run.
    static const QList<ShortcutCommandPtr> &defaultShortcutCommands();
};

} // namespace tolvex
