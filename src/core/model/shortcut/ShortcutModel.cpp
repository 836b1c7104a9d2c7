#include "core/model/shortcut/ShortcutModel.h"

#include "core/model/JsonFields.h"
#include "core/model/RecordFormatError.h"

namespace tolvex {

nlohmann::ordered_json ShortcutModel::toJson() const {
    nlohmann::ordered_json j;
    j["name"] = json::text(name);
    j["description"] = json::text(description);
    j["isCtrlEnabled"] = isCtrlEnabled;
    j["isShiftEnabled"] = isShiftEnabled;
    j["isAltEnabled"] = isAltEnabled;
    j["targetKey"] = json::text(targetKey);
    return j;
}

ShortcutModel ShortcutModel::fromJson(const nlohmann::ordered_json &json) {
    const JsonFields f("ShortcutModel", json);
    ShortcutModel m;
    m.name = f.text("name");
    m.description = f.text("description");
    m.isCtrlEnabled = f.flagOr("isCtrlEnabled", false);
    m.isShiftEnabled = f.flagOr("isShiftEnabled", false);
    m.isAltEnabled = f.flagOr("isAltEnabled", false);
    m.targetKey = f.textOr("targetKey", QString());
    return m;
}

QString ShortcutModel::listToJsonText(const std::vector<ShortcutModel> &list) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto &s : list) {
        array.push_back(s.toJson());
    }
    return QString::fromStdString(array.dump());
}

std::vector<ShortcutModel> ShortcutModel::listFromJsonText(const QString &text) {
    nlohmann::ordered_json parsed;
    try {
        parsed = nlohmann::ordered_json::parse(text.toStdString());
    } catch (const nlohmann::json::exception &e) {
        throw RecordFormatError(QStringLiteral("shortcuts: not JSON: ") + QString::fromUtf8(e.what()));
    }
    if (!parsed.is_array()) {
        throw RecordFormatError(QStringLiteral("shortcuts: expected a JSON array"));
    }
    std::vector<ShortcutModel> out;
    out.reserve(parsed.size());
    for (const auto &item : parsed) {
        out.push_back(fromJson(item));
    }
    return out;
}

std::vector<ShortcutModel> ShortcutModel::defaults() {
    auto b = [](const char *name, const char *description, bool ctrl, bool shift, bool alt, const char *key) {
        return ShortcutModel{QString::fromUtf8(name), QString::fromUtf8(description), ctrl, shift, alt,
                             QString::fromUtf8(key)};
    };
    return {
        b("open_help", "打开快捷键说明", true, false, false, "F1"),
        b("copy", "复制终端内容", true, true, false, "C"),
        b("paste", "粘贴内容到终端", true, true, false, "V"),
        b("all_select", "全选终端内容", true, true, false, "A"),
        b("ai", "打开Ai助手", true, false, false, "R"),
        b("copy_term", "复制当前终端", true, false, false, "N"),
        b("next_term", "切换到下一个标签", false, false, true, "TAB"),
        b("previous_term", "切换到上一个标签", false, false, true, "Q"),
        b("close_term", "关闭当前标签", true, false, false, "W"),
        b("font_add_term", "增大字体", true, false, false, "="),
        b("font_miniSh_term", "减小字体", true, false, false, "-"),
    };
}

const ShortcutModel *isShortcutPressed(const QString &keyLabel, HeldModifiers held,
                                       const std::vector<ShortcutModel> &list) {
    const QString label = keyLabel.toLower();
    for (const auto &s : list) {
        if (s.targetKey.toLower() == label && s.isCtrlEnabled == held.ctrl && s.isShiftEnabled == held.shift &&
            s.isAltEnabled == held.alt) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace tolvex
