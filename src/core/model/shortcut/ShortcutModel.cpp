#include "core/model/shortcut/ShortcutModel.h"

// Placeholder until the shortcuts land.

namespace tolvex {

nlohmann::ordered_json ShortcutModel::toJson() const { return nlohmann::ordered_json::object(); }
ShortcutModel ShortcutModel::fromJson(const nlohmann::ordered_json &) { return {}; }
QString ShortcutModel::listToJsonText(const std::vector<ShortcutModel> &) { return QStringLiteral("[]"); }
std::vector<ShortcutModel> ShortcutModel::listFromJsonText(const QString &) { return {}; }
std::vector<ShortcutModel> ShortcutModel::defaults() { return {}; }
const ShortcutModel *isShortcutPressed(const QString &, HeldModifiers, const std::vector<ShortcutModel> &) {
    return nullptr;
}

} // namespace tolvex
