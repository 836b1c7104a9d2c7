#include "core/logic/pages/command_hint/ShortcutCommands.h"

namespace tolvex {

namespace {
struct Row {
    const char16_t *description;
    const char16_t *command;
};

// Edit ShortcutCommands.tsv and regenerate with scripts/hint_table.py.
constexpr Row kRows[] = {
#include "core/logic/pages/command_hint/ShortcutCommandsTable.inc"
};
static_assert(std::size(kRows) == ShortcutCommands::kRowCount);
} // namespace

const QList<ShortcutCommandPtr> &ShortcutCommands::defaultShortcutCommands() {
    static const QList<ShortcutCommandPtr> rows = [] {
        QList<ShortcutCommandPtr> list;
        list.reserve(kRowCount);
        for (const Row &row : kRows) {
            list.append(std::make_shared<ShortcutCommand>(QString::fromUtf16(row.description),
                                                          QString::fromUtf16(row.command), CommandType::builtIn));
        }
        return list;
    }();
    return rows;
}

} // namespace tolvex
