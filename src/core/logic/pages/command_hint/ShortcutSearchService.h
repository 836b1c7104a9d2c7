#pragma once

#include "core/model/shortcut_command/ShortcutCommand.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tolvex {

// Finds command hints by a typed prefix in one look-up: every lower-cased
// prefix of every command is a key.
class ShortcutSearchService {
public:
    static ShortcutSearchService &instance();

    // Rebuilds the index; each list keeps the order of the given hints.
    void init(const QList<ShortcutCommandPtr> &commands);

    // The hints whose command starts with the text, both lower-cased; empty
    // for an empty text.
    QList<ShortcutCommandPtr> search(const QString &text) const;

    const QHash<QString, QList<ShortcutCommandPtr>> &prefixIndex() const { return _prefixIndex; }

private:
    QHash<QString, QList<ShortcutCommandPtr>> _prefixIndex;
};

} // namespace tolvex
