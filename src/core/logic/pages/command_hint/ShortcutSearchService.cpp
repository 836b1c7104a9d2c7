#include "core/logic/pages/command_hint/ShortcutSearchService.h"

namespace tolvex {

ShortcutSearchService &ShortcutSearchService::instance() {
    static ShortcutSearchService service;
    return service;
}

void ShortcutSearchService::init(const QList<ShortcutCommandPtr> &commands) {
    _prefixIndex.clear();
    for (const ShortcutCommandPtr &hint : commands) {
        const QString &command = hint->command;
        for (qsizetype k = 1; k <= command.size(); ++k) {
            _prefixIndex[command.left(k).toLower()].append(hint);
        }
    }
}

QList<ShortcutCommandPtr> ShortcutSearchService::search(const QString &text) const {
    if (text.isEmpty()) {
        return {};
    }
    return _prefixIndex.value(text.toLower());
}

} // namespace tolvex
