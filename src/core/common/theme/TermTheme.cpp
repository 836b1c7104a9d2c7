#include "core/common/theme/TermTheme.h"

#include <initializer_list>

namespace tolvex {

namespace {

TerminalTheme make(std::initializer_list<QRgb> c) {
    auto it = c.begin();
    auto next = [&it] { return QColor::fromRgba(*it++); };
    TerminalTheme t;
    t.cursor = next();
    t.selection = next();
    t.foreground = next();
    t.background = next();
    t.black = next();
    t.red = next();
    t.green = next();
    t.yellow = next();
    t.blue = next();
    t.magenta = next();
    t.cyan = next();
    t.white = next();
    t.brightBlack = next();
    t.brightRed = next();
    t.brightGreen = next();
    t.brightYellow = next();
    t.brightBlue = next();
    t.brightMagenta = next();
    t.brightCyan = next();
    t.brightWhite = next();
    t.searchHitBackground = next();
    t.searchHitBackgroundCurrent = next();
    t.searchHitForeground = next();
    return t;
}

const TerminalTheme *findIn(const std::vector<NamedTerminalTheme> &table, const QString &name) {
    for (const auto &[n, theme] : table) {
        if (n == name) {
            return &theme;
        }
    }
    return nullptr;
}

} // namespace

const QString TermTheme::kDefaultThemeName = QStringLiteral("One Dark");

Rx<QString> &TermTheme::currentThemeName() {
    static auto *name = new Rx<QString>(kDefaultThemeName);
    return *name;
}

// Colours: cursor, selection, foreground, background, the 16 ANSI colours,
// then the search-hit background, current search-hit background and search-hit foreground.
const std::vector<NamedTerminalTheme> &TermTheme::darkThemes() {
    static const std::vector<NamedTerminalTheme> table{
        {QStringLiteral("Dracula"),
         make({0xFFFFFFFF, 0x8044475A, 0xFFF8F8F2, 0xFF282A36, 0xFF21222C, 0xFFFF5555, 0xFF50FA7B, 0xFFF1FA8C,
               0xFFBD93F9, 0xFFFF79C6, 0xFF8BE9FD, 0xFFF8F8F2, 0xFF6272A4, 0xFFFF6E6E, 0xFF69FF94, 0xFFFFFA80,
               0xFFD6ACFF, 0xFFFF92DF, 0xFFA4FFFF, 0xFFFFFFFF, 0xFF44475A, 0xFF6272A4, 0xFFF8F8F2})},
        {QStringLiteral("One Dark"),
         make({0x5031A6D8, 0x803E4451, 0xFFABB2BF, 0xFF282C34, 0xFF282C34, 0xFFE06C75, 0xFF98C379, 0xFFD19A66,
               0xFF61AFEF, 0xFFC678DD, 0xFF56B6C2, 0xFFABB2BF, 0xFF5C6370, 0xFFE06C75, 0xFF98C379, 0xFFD19A66,
               0xFF61AFEF, 0xFFC678DD, 0xFF56B6C2, 0xFFABB2BF, 0xFF3E4451, 0xFF4B5263, 0xFFF8F8F2})},
        {QStringLiteral("Cyber Punk"),
         make({0xFF00FFC6, 0x802E2E3E, 0xFFE0E0E0, 0xFF0D0D0D, 0xFF000000, 0xFFFF005F, 0xFF00FF9C, 0xFFFFF75F,
               0xFF00D9FF, 0xFFD47AFF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF555555, 0xFFFF1F7A, 0xFF4EFFBF, 0xFFFFFF91,
               0xFF75E6FF, 0xFFE6BFFF, 0xFF9FFFFF, 0xFFF5F5F5, 0xFF333344, 0xFF444455, 0xFFE0E0E0})},
        {QStringLiteral("Aurora Green"),
         make({0xFF39FF14, 0x801A1F1B, 0xFFADFFB0, 0xFF0C0F0A, 0xFF0C0F0A, 0xFFFF4444, 0xFF39FF14, 0xFFF3FF61,
               0xFF22D6FA, 0xFFFF79C6, 0xFF56B6C2, 0xFFC1C1C1, 0xFF3A3D3C, 0xFFFF6E6E, 0xFF90FF8D, 0xFFFFFF99,
               0xFF8BE9FD, 0xFFFFA4E0, 0xFFB8FDFE, 0xFFFFFFFF, 0xFF1C211C, 0xFF242924, 0xFFADFFB0})},
        {QStringLiteral("Carbon Night"),
         make({0xFFB8C0CC, 0x801D1F23, 0xFFB8C0CC, 0xFF121417, 0xFF121417, 0xFFFF6B6B, 0xFF6BCB77, 0xFFFFD93D,
               0xFF4D96FF, 0xFFC77DFF, 0xFF67E8F9, 0xFFECECEC, 0xFF2C2F33, 0xFFFF8B8B, 0xFF8DFF9C, 0xFFFFE15B,
               0xFF84C5FF, 0xFFE0A6FF, 0xFF9BEFF8, 0xFFFFFFFF, 0xFF1A1C20, 0xFF22242A, 0xFFEFEFEF})},
        {QStringLiteral("termDark"),
         make({0xFF5BD8B2, 0x802A2F3A, 0xFFE0E0E0, 0xFF0F1117, 0xFF000000, 0xFFEF5350, 0xFF7ED988, 0xFFEAD94C,
               0xFF5AAEFF, 0xFFB47DFF, 0xFF4DD0E1, 0xFFE0E0E0, 0xFF5F6368, 0xFFFF8A80, 0xFF81C784, 0xFFFFF176,
               0xFF64B5F6, 0xFFCE93D8, 0xFF80DEEA, 0xFFFFFFFF, 0xFF22252B, 0xFF2D3138, 0xFFF1F1F1})},
        {QStringLiteral("kanagawaWave"),
         make({0xFFDCA561, 0x802A2525, 0xFFEEFFFF, 0xFF1F1F28, 0xFF16161D, 0xFFC34043, 0xFF76946A, 0xFFC0A36E,
               0xFF7E9CD8, 0xFF957FB8, 0xFF6A9589, 0xFFC8C093, 0xFF727169, 0xFFE82424, 0xFF98BB6C, 0xFFE6C384,
               0xFF7FB4CA, 0xFF938AA9, 0xFF7AA89F, 0xFFDCD7BA, 0xFF2A2828, 0xFF3A3737, 0xFFDCD7BA})},
        {QStringLiteral("hackerGreen"),
         make({0xFF00FF00, 0x80003300, 0xFF00FF00, 0xFF222230, 0xFF000000, 0xFF990000, 0xFF00FF00, 0xFF999900,
               0xFF000099, 0xFF990099, 0xFF009999, 0xFF999999, 0xFF666666, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
               0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF003300, 0xFF004400, 0xFF00FF00})},
        {QStringLiteral("everforestDark"),
         make({0xFF83C092, 0x8083C092, 0xFFD3C6AA, 0xFF2B3339, 0xFF4B565C, 0xFFE67E80, 0xFFA7C080, 0xFFDBBC7F,
               0xFF7FBBB3, 0xFFD699B6, 0xFF83C092, 0xFFD3C6AA, 0xFF4B565C, 0xFFE67E80, 0xFFA7C080, 0xFFDBBC7F,
               0xFF7FBBB3, 0xFFD699B6, 0xFF83C092, 0xFFD3C6AA, 0xFF3C4449, 0xFF4D555B, 0xFFD3C6AA})},
        {QStringLiteral("crimsonNightDark"),
         make({0xFFEF9A9A, 0x80EF9A9A, 0xFFF8E1E7, 0xFF1C0D0D, 0xFF2E1A1B, 0xFFB71C1C, 0xFF8BC34A, 0xFFFFF176,
               0xFF64B5F6, 0xFFD81B60, 0xFF4DD0E1, 0xFFEDE7F6, 0xFF4E342E, 0xFFE57373, 0xFFAED581, 0xFFFFF59D,
               0xFF90CAF9, 0xFFF48FB1, 0xFF80DEEA, 0xFFFFFFFF, 0xFF311111, 0xFF4A1A1A, 0xFFF8E1E7})},
        {QStringLiteral("neoMatrixDark"),
         make({0xFF00FF41, 0x8000FF41, 0xFF00FF41, 0xFF000000, 0xFF003300, 0xFF8B0000, 0xFF00FF41, 0xFFBDB76B,
               0xFF006400, 0xFF7FFF00, 0xFF2E8B57, 0xFFDCDCDC, 0xFF004D00, 0xFFCD5C5C, 0xFF00FF7F, 0xFFF0E68C,
               0xFF32CD32, 0xFFADFF2F, 0xFF66CDAA, 0xFFF8FFF0, 0xFF003300, 0xFF005500, 0xFF00FF41})},
    };
    return table;
}

const std::vector<NamedTerminalTheme> &TermTheme::lightThemes() {
    static const std::vector<NamedTerminalTheme> table{
        {QStringLiteral("Nord Light"),
         make({0xFF5E81AC, 0x805E81AC, 0xFF3B4252, 0xFFECEFF4, 0xFFD8DEE9, 0xFFBF616A, 0xFFA3BE8C, 0xFFEBCB8B,
               0xFF81A1C1, 0xFFB48EAD, 0xFF88C0D0, 0xFFECEFF4, 0xFF4C566A, 0xFFD08770, 0xFF8FBCBB, 0xFFECEFF4,
               0xFF5E81AC, 0xFFB48EAD, 0xFF81A1C1, 0xFFE5E9F0, 0xFFDEE5EF, 0xFFDCE1EC, 0xFF2E3440})},
        {QStringLiteral("Material Light"),
         make({0xFF6200EE, 0x806200EE, 0xFF202124, 0xFFFFFFFF, 0xFFE0E0E0, 0xFFEA4335, 0xFF34A853, 0xFFFBBC05,
               0xFF4285F4, 0xFFAA00FF, 0xFF00ACC1, 0xFFFAFAFA, 0xFF9E9E9E, 0xFFEF5350, 0xFF66BB6A, 0xFFFFEE58,
               0xFF42A5F5, 0xFFAB47BC, 0xFF26C6DA, 0xFFFFFFFF, 0xFFF0F0F0, 0xFFEAEAEA, 0xFF333333})},
        {QStringLiteral("solarizedLight"),
         make({0xFF586E75, 0x80586E75, 0xFF657B83, 0xFFFBF6E3, 0xFF073642, 0xFFDC322F, 0xFF859900, 0xFFB58900,
               0xFF268BD2, 0xFFD33682, 0xFF2AA198, 0xFFEEE8D5, 0xFF93A1A1, 0xFFCB4B16, 0xFF586E75, 0xFF657B83,
               0xFF839496, 0xFF6C71C4, 0xFF268BD2, 0xFFFDF6E3, 0xFFE5E5CC, 0xFFDADAC2, 0xFF002B36})},
    };
    return table;
}

std::optional<TerminalTheme> TermTheme::getThemeByName(const QString &name) {
    if (const auto *t = findIn(darkThemes(), name)) {
        return *t;
    }
    if (const auto *t = findIn(lightThemes(), name)) {
        return *t;
    }
    return std::nullopt;
}

TerminalTheme TermTheme::currentTheme() {
    if (auto t = getThemeByName(currentThemeName().value())) {
        return *t;
    }
    return darkThemes().front().second;
}

bool TermTheme::isDarkTerminalTheme(const QString &name) { return findIn(darkThemes(), name) != nullptr; }

std::vector<NamedTerminalTheme> TermTheme::getAllThemes() {
    std::vector<NamedTerminalTheme> all = darkThemes();
    all.insert(all.end(), lightThemes().begin(), lightThemes().end());
    return all;
}

QCoro::Task<> TermTheme::initTheme(SettingLoader loadSetting) {
    if (!loadSetting) {
        co_return;
    }
    const std::optional<QVariant> stored = co_await loadSetting(QStringLiteral("term_theme"));
    if (!stored || stored->typeId() != QMetaType::QString) {
        co_return;
    }
    const QString name = stored->toString();
    if (getThemeByName(name)) {
        currentThemeName().set(name);
    }
}

QMetaObject::Connection TermTheme::bindOnThemeChanged(QObject *context,
                                                      std::function<void(const TerminalTheme &)> onChange) {
    return currentThemeName().watch(context, [cb = std::move(onChange)] { cb(currentTheme()); });
}

} // namespace tolvex
