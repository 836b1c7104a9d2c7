#include "core/logic/pages/command_hint/CommandHints.h"

#include "core/logic/pages/command_hint/ShortcutSearchService.h"

#include <QSet>

#include <algorithm>

namespace tolvex {

std::vector<ShortcutCommandPtr> CommandHints::rank(const QString &text, const std::vector<QString> &history,
                                                   const QList<ShortcutCommandPtr> &indexed, const DateTime &now) {
    std::vector<ShortcutCommandPtr> list;
    list.push_back(
        std::make_shared<ShortcutCommand>(QStringLiteral("使用AI查询"), QStringLiteral("AI"), CommandType::ai));
    QSet<QString> fromHistory;
    for (const QString &line : history) {
        if (line.startsWith(text, Qt::CaseSensitive) && !fromHistory.contains(line)) {
            fromHistory.insert(line);
            // Above every built-in however often that was used.
            list.push_back(
                std::make_shared<ShortcutCommand>(QStringLiteral("历史命令"), line, CommandType::history, now, 999999));
        }
    }
    std::vector<ShortcutCommandPtr> matching;
    for (const ShortcutCommandPtr &hint : indexed) {
        if (hint->command.startsWith(text, Qt::CaseSensitive) && !fromHistory.contains(hint->command)) {
            matching.push_back(hint);
        }
    }
    std::stable_sort(matching.begin(), matching.end(), [](const ShortcutCommandPtr &a, const ShortcutCommandPtr &b) {
        const int ua = a->usageCount.value_or(0);
        const int ub = b->usageCount.value_or(0);
        if (ua != ub) {
            return ua > ub;
        }
        const std::int64_t ta = a->lastUsedTime ? a->lastUsedTime->microsSinceEpoch : 0;
        const std::int64_t tb = b->lastUsedTime ? b->lastUsedTime->microsSinceEpoch : 0;
        return ta > tb;
    });
    list.insert(list.end(), matching.begin(), matching.end());
    return list;
}

void CommandHints::offer(const QString &text, const std::vector<QString> &history, const DateTime &now) {
    if (text.isEmpty()) {
        hints.clear();
        return;
    }
    hints.assign(rank(text, history, ShortcutSearchService::instance().search(text), now));
    selectedIndex.set(-1);
}

void CommandHints::reset() {
    commandInput.set(QString());
    hints.clear();
    selectedIndex.set(-1);
}

bool CommandHints::selectPrevious() {
    if (hints.empty() || selectedIndex.value() < 1) {
        return false;
    }
    selectedIndex.set(selectedIndex.value() - 1);
    return true;
}

bool CommandHints::selectNext() {
    if (hints.empty() || selectedIndex.value() >= static_cast<int>(hints.size()) - 1) {
        return false;
    }
    selectedIndex.set(selectedIndex.value() + 1);
    return true;
}

bool CommandHints::eraseLast() {
    QString input = commandInput.value();
    if (input.isEmpty()) {
        return false;
    }
    const bool pair =
        input.size() >= 2 && input.back().isLowSurrogate() && input.at(input.size() - 2).isHighSurrogate();
    input.chop(pair ? 2 : 1);
    commandInput.set(input);
    return true;
}

void CommandHints::putProposal(const QString &description, const QString &command) {
    if (hints.empty()) {
        return;
    }
    auto answer = std::make_shared<ShortcutCommand>(description, command, CommandType::aiRes);
    hints.update([&](std::vector<ShortcutCommandPtr> &items) {
        items.erase(items.begin());
        items.insert(items.begin(), answer);
    });
}

} // namespace tolvex
