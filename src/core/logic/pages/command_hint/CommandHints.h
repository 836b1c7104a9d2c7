#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/util/DateTime.h"
#include "core/model/shortcut_command/ShortcutCommand.h"

#include <QList>
#include <QString>

#include <vector>

namespace tolvex {

// The command hints of one pane: the text typed since the last reset, the
// hints offered for it and the highlighted row (-1 for none). No widgets.
class CommandHints {
public:
    Rx<QString> commandInput;
    RxList<ShortcutCommandPtr> hints;
    Rx<int> selectedIndex{-1};

    // The hints for typed text, best first: the assistant row; the history
    // lines that start with the text, each once, in history order; then the
    // indexed hints that start with it and are not history lines, most used
    // first and, among equals, most recently used. Prefixes match case-sensitively.
    static std::vector<ShortcutCommandPtr> rank(const QString &text, const std::vector<QString> &history,
                                                const QList<ShortcutCommandPtr> &indexed, const DateTime &now);

    // Offers the ranked hints of the index for the text with nothing
    // highlighted; an empty text empties the list.
    void offer(const QString &text, const std::vector<QString> &history, const DateTime &now);
    // Forgets the typed text and the hints.
    void reset();
    // Moves the highlight one row, never off the list; false when it stays.
    bool selectPrevious();
    bool selectNext();
    // Drops the last typed character (a surrogate pair whole); false when nothing was typed.
    bool eraseLast();
    // The assistant's proposal in place of the assistant row.
    void putProposal(const QString &description, const QString &command);
};

} // namespace tolvex
