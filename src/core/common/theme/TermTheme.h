#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/theme/TerminalTheme.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tolvex {

// Reads one setting's value by name; nothing when the record is missing.
using SettingLoader = std::function<QCoro::Task<std::optional<QVariant>>(const QString &name)>;

using NamedTerminalTheme = std::pair<QString, TerminalTheme>;

// The built-in terminal themes and the current choice (process-wide, no instances).
class TermTheme {
public:
    TermTheme() = delete;

    static const QString kDefaultThemeName; // "One Dark"

    // Name of the current terminal theme.
    static Rx<QString> &currentThemeName();

    static const std::vector<NamedTerminalTheme> &darkThemes();
    static const std::vector<NamedTerminalTheme> &lightThemes();

    // Exact name match in the dark table, then the light one.
    static std::optional<TerminalTheme> getThemeByName(const QString &name);
    // The current theme; "Dracula" when the current name is unknown.
    static TerminalTheme currentTheme();
    static bool isDarkTerminalTheme(const QString &name);
    // Dark themes in table order, then the light ones.
    static std::vector<NamedTerminalTheme> getAllThemes();

    // Applies the stored "term_theme" when it names a known theme.
    static QCoro::Task<> initTheme(SettingLoader loadSetting);

    // Calls back with the current theme on every change of the current name.
    static QMetaObject::Connection bindOnThemeChanged(QObject *context,
                                                      std::function<void(const TerminalTheme &)> onChange);
};

} // namespace tolvex
