/*
 * Converts shortcut bindings to and from the JSON text of a setting, supplies the default bindings
 * and finds the binding that a key press matches. Reading goes from listFromJsonText through
 * fromJson for each array item, and one unreadable item fails the whole list. upgradeStored works
 * on such a list: it compares each binding with the table in earlierDefaults and takes the
 * replacement from defaults, paired by name. isShortcutPressed scans a list from the front, so the
 * order decides between two bindings with the same keys.
 */
#include "core/model/shortcut/ShortcutModel.h"

#include "core/model/JsonFields.h"
#include "core/model/RecordFormatError.h"

#include <algorithm>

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

// The three flags and targetKey have fallbacks (false and the empty string); name and description
// are read without one.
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
    // The parser's exception becomes a RecordFormatError, so callers have one type to catch for
    // bad text and bad structure. An empty text is not JSON either and ends here.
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

namespace {

ShortcutModel binding(const char *name, const char *description, bool ctrl, bool shift, bool alt, const char *key) {
    return ShortcutModel{QString::fromUtf8(name), QString::fromUtf8(description), ctrl, shift, alt,
                         QString::fromUtf8(key)};
}

// Earlier releases bound keys the remote shell needs (Ctrl+W, Ctrl+R, Ctrl+N,
// Ctrl+-, Alt+Q) and Alt+Tab, which the window manager takes; they were
// stored on first start, so a stored list still holds them.
std::vector<ShortcutModel> earlierDefaults() {
    // Each row must stay as it was once stored, because upgradeStored recognises an untouched
    // binding by these very values. Names without a row here, such as "copy" and "paste", are
    // never replaced.
    return {
        binding("ai", "打开Ai助手", true, false, false, "R"),
        binding("copy_term", "复制当前终端", true, false, false, "N"),
        binding("next_term", "切换到下一个标签", false, false, true, "TAB"),
        binding("previous_term", "切换到上一个标签", false, false, true, "Q"),
        binding("close_term", "关闭当前标签", true, false, false, "W"),
        binding("font_add_term", "增大字体", true, false, false, "="),
        binding("font_miniSh_term", "减小字体", true, false, false, "-"),
    };
}

} // namespace

// next_term and previous_term share TAB and differ only in Shift, which works because
// isShortcutPressed compares every modifier. The names must agree with those in earlierDefaults,
// or a stored binding would find no replacement.
std::vector<ShortcutModel> ShortcutModel::defaults() {
    // Off the keys shells and editors use, as desktop terminals do:
    // Ctrl+Shift+letter, Ctrl+Tab, Ctrl+Shift+= and Ctrl+Shift+-.
    return {
        binding("open_help", "打开快捷键说明", true, false, false, "F1"),
        binding("copy", "复制终端内容", true, true, false, "C"),
        binding("paste", "粘贴内容到终端", true, true, false, "V"),
        binding("all_select", "全选终端内容", true, true, false, "A"),
        binding("ai", "打开Ai助手", true, true, false, "R"),
        binding("copy_term", "复制当前终端", true, true, false, "N"),
        binding("next_term", "切换到下一个标签", true, false, false, "TAB"),
        binding("previous_term", "切换到上一个标签", true, true, false, "TAB"),
        binding("close_term", "关闭当前标签", true, true, false, "W"),
        binding("font_add_term", "增大字体", true, true, false, "="),
        binding("font_miniSh_term", "减小字体", true, true, false, "-"),
    };
}

// Example: a stored close_term on Ctrl+W equals the earlier row and becomes Ctrl+Shift+W, while
// close_term on Ctrl+Q equals no row and stays. A second run changes nothing, since no current
// default has the keys of its earlier row.
std::vector<ShortcutModel> ShortcutModel::upgradeStored(std::vector<ShortcutModel> stored) {
    const auto earlier = earlierDefaults();
    const auto current = defaults();
    for (auto &s : stored) {
        // The description takes no part, so a binding with another description but the old keys
        // still counts as untouched.
        const auto sameKeys = [&](const ShortcutModel &e) {
            return e.name == s.name && e.isCtrlEnabled == s.isCtrlEnabled && e.isShiftEnabled == s.isShiftEnabled &&
                   e.isAltEnabled == s.isAltEnabled && e.targetKey.compare(s.targetKey, Qt::CaseInsensitive) == 0;
        };
        if (std::none_of(earlier.begin(), earlier.end(), sameKeys)) {
            continue; // the user's own choice stays
        }
        const auto now =
            std::find_if(current.begin(), current.end(), [&](const ShortcutModel &d) { return d.name == s.name; });
        if (now != current.end()) {
            // The whole binding is taken over, description included; its place in the list stays
            // the same.
            s = *now;
        }
    }
    return stored;
}

const ShortcutModel *isShortcutPressed(const QString &keyLabel, HeldModifiers held,
                                       const std::vector<ShortcutModel> &list) {
    const QString label = keyLabel.toLower();
    for (const auto &s : list) {
        // Modifiers must be equal, not just included: with Ctrl+Shift held, a binding for Ctrl+C
        // does not match the key C.
        if (s.targetKey.toLower() == label && s.isCtrlEnabled == held.ctrl && s.isShiftEnabled == held.shift &&
            s.isAltEnabled == held.alt) {
            // The pointer leads into the caller's list and is valid only while that list lives and
            // its elements are not moved.
            return &s;
        }
    }
    return nullptr;
}

} // namespace tolvex
