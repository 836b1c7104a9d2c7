#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace tolvex {

// One keyboard shortcut binding; the list is stored as JSON in the setting
// "shortcuts".
struct ShortcutModel {
    QString name;
    QString description;
    bool isCtrlEnabled = false;
    bool isShiftEnabled = false;
    bool isAltEnabled = false;
    QString targetKey; // key label; empty matches only keys without a label

    bool operator==(const ShortcutModel &) const = default;

    nlohmann::ordered_json toJson() const;
    // Throws RecordFormatError.
    static ShortcutModel fromJson(const nlohmann::ordered_json &json);

    // The whole list as the setting's text, and back (throws RecordFormatError
    // for a value that is not an array of bindings).
    static QString listToJsonText(const std::vector<ShortcutModel> &list);
    static std::vector<ShortcutModel> listFromJsonText(const QString &text);

    // The eleven defaults in their stored order.
    static std::vector<ShortcutModel> defaults();

    // A stored list with every binding that is still an earlier release's
    // default replaced by today's; bindings the user changed are kept.
    static std::vector<ShortcutModel> upgradeStored(std::vector<ShortcutModel> stored);
};

// Which modifier keys are held (left and right count alike).
struct HeldModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

// The first binding that matches the key's label (compared without case) and
// exactly the held modifiers; null when none does.
const ShortcutModel *isShortcutPressed(const QString &keyLabel, HeldModifiers held,
                                       const std::vector<ShortcutModel> &list);

} // namespace tolvex
