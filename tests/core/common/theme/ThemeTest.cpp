#include "core/common/registry/Registry.h"
#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEvent>
#include <QStringList>

#include <gtest/gtest.h>

using namespace tolvex;

namespace {

class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        Registry::instance().clear();
        // A controller of the test before is only deleted later: until then
        // it still follows the theme, ahead of the one this test makes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        mainThemeModel().set(1);
    }
    static ThemeColorController *controller() { return Registry::put<ThemeColorController>(); }
};

SettingLoader storing(std::optional<QVariant> value) {
    return [value](const QString &name) -> QCoro::Task<std::optional<QVariant>> {
        if (name != QLatin1String("term_theme")) {
            co_return std::nullopt;
        }
        co_return value;
    };
}

} // namespace

TEST_F(ThemeTest, TablesHoldTheFourteenThemesInOrderWithTheirColours) {
    const auto all = TermTheme::getAllThemes();
    QStringList names;
    for (const auto &[name, theme] : all) {
        names << name;
    }
    EXPECT_EQ(names, (QStringList{"Dracula", "One Dark", "Cyber Punk", "Aurora Green", "Carbon Night", "termDark",
                                  "kanagawaWave", "hackerGreen", "everforestDark", "crimsonNightDark", "neoMatrixDark",
                                  "Nord Light", "Material Light", "solarizedLight"}));
    EXPECT_EQ(TermTheme::darkThemes().size(), 11U);
    EXPECT_EQ(TermTheme::lightThemes().size(), 3U);

    // Spot checks across the three colour groups and both ends of the order.
    const auto oneDark = *TermTheme::getThemeByName("One Dark");
    EXPECT_EQ(oneDark.cursor.rgba(), 0x5031A6D8U);
    EXPECT_EQ(oneDark.background.rgba(), 0xFF282C34U);
    EXPECT_EQ(oneDark.brightBlack.rgba(), 0xFF5C6370U);
    EXPECT_EQ(oneDark.searchHitBackgroundCurrent.rgba(), 0xFF4B5263U);
    const auto solarized = *TermTheme::getThemeByName("solarizedLight");
    EXPECT_EQ(solarized.at(0).rgba(), 0xFF586E75U);
    EXPECT_EQ(solarized.brightWhite.rgba(), 0xFFFDF6E3U);
    EXPECT_EQ(solarized.at(22).rgba(), 0xFF002B36U);
    EXPECT_EQ(TermTheme::getThemeByName("kanagawaWave")->ansi(1).rgba(), 0xFFC34043U);
    EXPECT_EQ(TermTheme::getThemeByName("neoMatrixDark")->ansi(14).rgba(), 0xFF66CDAAU);
    EXPECT_EQ(TermTheme::getThemeByName("Nord Light")->searchHitForeground.rgba(), 0xFF2E3440U);
}

TEST_F(ThemeTest, UnknownNamesGiveNothingButTheCurrentThemeIsNeverMissing) {
    EXPECT_FALSE(TermTheme::getThemeByName("dracula").has_value());
    EXPECT_FALSE(TermTheme::isDarkTerminalTheme("Nord Light"));
    EXPECT_TRUE(TermTheme::isDarkTerminalTheme("hackerGreen"));
    TermTheme::currentThemeName().set("No Such Theme");
    EXPECT_EQ(TermTheme::currentTheme(), *TermTheme::getThemeByName("Dracula"));
}

TEST_F(ThemeTest, InitThemeAppliesOnlyAnExactKnownTextName) {
    const struct {
        std::optional<QVariant> stored;
        QString expected;
    } cases[] = {
        {std::nullopt, "One Dark"},        {QVariant(QString()), "One Dark"}, {QVariant("dracula"), "One Dark"},
        {QVariant("OneDark"), "One Dark"}, {QVariant(3), "One Dark"},         {QVariant("Nord Light"), "Nord Light"},
        {QVariant("Dracula"), "Dracula"},
    };
    for (const auto &c : cases) {
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        QCoro::waitFor(TermTheme::initTheme(storing(c.stored)));
        EXPECT_EQ(TermTheme::currentThemeName().value(), c.expected)
            << (c.stored ? c.stored->toString().toStdString() : "<missing>");
    }
}

TEST_F(ThemeTest, ControllerFollowsTheThemeBackgroundsFirstThenBrightness) {
    auto *c = controller();
    // Before any change: the initial values, even though One Dark's background differs.
    EXPECT_EQ(c->lightBackgroundColor.value().rgba(), 0xFFFFFFFFU);
    EXPECT_EQ(c->darkBackgroundColor.value().rgba(), 0xFF282A36U);
    EXPECT_TRUE(c->isDark.value());

    QStringList order;
    QObject probe;
    c->darkBackgroundColor.watch(&probe, [&] { order << "background"; });
    mainThemeModel().watch(&probe, [&] { order << "brightness"; });

    TermTheme::currentThemeName().set("Nord Light");
    EXPECT_EQ(c->lightBackgroundColor.value().rgba(), 0xFFECEFF4U);
    EXPECT_EQ(c->darkBackgroundColor.value().rgba(), 0xFFECEFF4U);
    EXPECT_FALSE(c->isDark.value());
    EXPECT_EQ(mainThemeModel().value(), 0);

    TermTheme::currentThemeName().set("Dracula");
    EXPECT_EQ(c->darkBackgroundColor.value().rgba(), 0xFF282A36U);
    EXPECT_TRUE(c->isDark.value());
    EXPECT_EQ(mainThemeModel().value(), 1);
    EXPECT_EQ(order, (QStringList{"background", "brightness", "background", "brightness"}));

    // Setting the same name again is no change.
    TermTheme::currentThemeName().set("Dracula");
    EXPECT_EQ(order.size(), 4);
}

TEST_F(ThemeTest, BackgroundOpacityIsClampedAndAThemeChangeRestoresOpaque) {
    auto *c = controller();
    const struct {
        int percent;
        int alpha;
    } cases[] = {{-5, 255}, {0, 255}, {30, 178}, {40, 153}, {100, 0}, {250, 0}};
    for (const auto &k : cases) {
        c->updateBackgroundOpacityPercent(k.percent);
        EXPECT_NEAR(c->lightBackgroundColor.value().alpha(), k.alpha, 1) << k.percent;
        EXPECT_NEAR(c->darkBackgroundColor.value().alpha(), k.alpha, 1) << k.percent;
        EXPECT_EQ(c->darkBackgroundColor.value().rgb(), 0xFF282A36U) << "colour kept";
    }
    // A theme change gives the theme's opaque backgrounds, also while a
    // transparency is chosen, until the next update.
    backGroundOpa().set(40);
    c->updateBackgroundOpacityPercent(40);
    TermTheme::currentThemeName().set("termDark");
    EXPECT_EQ(c->darkBackgroundColor.value().rgba(), 0xFF0F1117U);
    EXPECT_EQ(c->lightBackgroundColor.value().rgba(), 0xFF0F1117U);
    c->updateBackgroundOpacityPercent(40);
    EXPECT_NEAR(c->darkBackgroundColor.value().alpha(), 153, 1);
    backGroundOpa().set(0);
}

TEST_F(ThemeTest, AppLooksFollowTheControllerAndTheBrightness) {
    controller();
    AppLook dark = CustomAppTheme::current();
    EXPECT_TRUE(dark.colors.dark);
    EXPECT_EQ(dark.colors.scaffoldBackground.rgba(), 0xFF282A36U);
    EXPECT_EQ(dark.palette.color(QPalette::Window).rgba(), 0xFF282A36U);
    EXPECT_EQ(dark.colors.primary.rgba(), 0xFF2B64F6U);
    EXPECT_EQ(dark.colors.onSurface, QColor(Qt::white));

    TermTheme::currentThemeName().set("Material Light");
    AppLook light = CustomAppTheme::current();
    EXPECT_FALSE(light.colors.dark);
    EXPECT_EQ(light.colors.surface.rgba(), 0xFFFFFFFFU);
    EXPECT_EQ(light.colors.onSurface, QColor(Qt::black));
    EXPECT_EQ(light.colors.secondary.rgba(), 0xFF5BD8B2U);
    EXPECT_EQ(light.colors.error.rgba(), 0xFFB00020U);

    TermTheme::currentThemeName().set("solarizedLight");
    EXPECT_EQ(CustomAppTheme::current().palette.color(QPalette::Window).rgba(), 0xFFFBF6E3U);
    // The font asks for the app family first and falls back to installed ones.
    EXPECT_EQ(light.font.families().value(0), CustomAppTheme::kFontFamily);
    EXPECT_GT(light.font.families().size(), 1);
}

TEST_F(ThemeTest, AdjustLightnessScalesAndClamps) {
    EXPECT_EQ(CustomAppTheme::adjustLightness(Qt::white, 1.8).rgba(), 0xFFFFFFFFU);
    const QColor half(10, 20, 30, 128);
    const QColor black = CustomAppTheme::adjustLightness(half, 0);
    EXPECT_EQ(black.rgb(), 0xFF000000U);
    EXPECT_EQ(black.alpha(), 128);
    EXPECT_LT(CustomAppTheme::adjustLightness(QColor(0xFF282A36), 0.5).lightness(), QColor(0xFF282A36).lightness());
}
