#include "view/desktop/term/term_widget/TermViewFixture.h"

#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/i18n/Messages.h"
#include "core/logic/pages/configs/ConfigsLogic.h"
#include "emulator/ui/TerminalView.h"
#include "view/common/widget/ToggleSwitch.h"
#include "view/desktop/setting/ConfigsPage.h"
#include "support/ManualAnimationClock.h"

#include <QBuffer>
#include <QComboBox>
#include <QGraphicsBlurEffect>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace tolvex;
using namespace tolvex::test;

namespace {

class ConfigsPageTest : public TermViewFixture {
protected:
    void SetUp() override {
        TermViewFixture::SetUp();
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        openLinks();
    }
    void TearDown() override {
        _page.reset();
        // Reset through the colour controller, as the application would: a
        // theme set back with none registered leaves the brightness behind.
        Registry::put<ThemeColorController>();
        TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
        backGroundImg().set(QString());
        backGroundOpa().set(0);
        TermViewFixture::TearDown();
    }
    static bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

    ConfigsPage *page() {
        _page = std::make_unique<ConfigsPage>([this](QWidget *parent) { return pickImage(parent); });
        _page->resize(1000, 900);
        _page->show();
        return _page.get();
    }
    // The links the settings controller opens are recorded here.
    void openLinks() {
        Registry::put<ConfigsLogic>()->urlOpener = [this](const QUrl &u) {
            opened << u.toString();
            return true;
        };
    }
    QString subtitle(const QString &name) {
        const auto *r = _page->row(name);
        return r ? r->subtitle->text() : QStringLiteral("<no row>");
    }
    // Waits for the queued rebuild that a stored change brings.
    bool subtitleBecomes(const QString &name, const QString &text) {
        return waitFor([&] { return subtitle(name) == text; });
    }
    void confirmEdit(const QString &name, const QString &text) {
        SettingEditDialog *d = _page->openEditDialog(name);
        ASSERT_TRUE(d);
        d->field()->setText(text);
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
        drain();
    }
    void drain() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
        }
        flushBoxes();
    }
    static FakeAnswer picture(const QByteArray &type, const QByteArray &body) {
        FakeAnswer a;
        a.contentType = type;
        a.body = body;
        return a;
    }
    static QByteArray png(QColor colour) {
        QImage image(20, 20, QImage::Format_ARGB32);
        image.fill(colour);
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return out;
    }

    // What the page's image button asks.
    ConfigsPage::ImagePicker pickImage = ConfigsPage::fileDialogPicker();
    std::unique_ptr<ConfigsPage> _page;
    QStringList opened;
};

TEST_F(ConfigsPageTest, TheBuiltInSettingsGiveTwoCardsAndNothingOfTheMiscGroup) {
    ConfigsPage *p = page();
    EXPECT_EQ(p->cardTitles(), (QStringList{Messages::tr("通用"), Messages::tr("终端"), "UI & 终端主题", "自定义高亮",
                                            "背景设置", "交流群相关", "小伙伴们", "软件版本"}));
    QStringList names;
    for (const auto &r : p->settingRows()) {
        names << r.name;
    }
    EXPECT_EQ(names,
              (QStringList{"font_family", "sftp_download_path", "font_family_term", "right_click_func", "select_copy",
                           "sftp_auto_follow", "sync_time", "term_auto_close_menu", "term_auto_open_panel",
                           "term_auto_start_log", "term_command_tips", "term_font_size"}));
    struct Case {
        const char *name;
        QString subtitle;
        const char *control;
    } cases[] = {
        {"font_family", "可修改为本机已安装字体的名称,当前字体:默认", "edit"},
        {"sftp_download_path", ConfigState::getDownLoadPath(), "edit"},
        {"right_click_func", Messages::tr("打开右键菜单"), "options"},
        {"sync_time", Messages::tr("软件关闭前"), "options"},
        {"select_copy", "开启", "toggle"},
        {"term_command_tips", "关闭", "toggle"},
        {"term_font_size", "当前值: 16", "edit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto *r = p->row(c.name);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->subtitle->text(), c.subtitle);
        EXPECT_EQ(bool(r->toggle), QString(c.control) == "toggle");
        EXPECT_EQ(bool(r->edit), QString(c.control) == "edit");
        EXPECT_EQ(bool(r->options), QString(c.control) == "options");
    }
    EXPECT_EQ(p->row("select_copy")->toggle->isChecked(), true);
    EXPECT_EQ(p->row("sync_time")->options->currentText(), Messages::tr("软件关闭前"));
    EXPECT_EQ(p->versionLabel()->text(), "2.1.0");
    EXPECT_EQ(p->themeTiles().size(), TermTheme::getAllThemes().size());
}

TEST_F(ConfigsPageTest, EveryKindOfRowStoresItsValueAndARestartShowsIt) {
    ConfigsPage *p = page();
    QTest::mouseClick(p->row("select_copy")->toggle, Qt::LeftButton);
    ASSERT_TRUE(subtitleBecomes("select_copy", "关闭"));
    EXPECT_EQ(setting("select_copy"), ConfigValue(false));

    confirmEdit("term_font_size", "24");
    ASSERT_TRUE(subtitleBecomes("term_font_size", "当前值: 24"));
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(24)));

    confirmEdit("font_family_term", " Noto Mono ");
    ASSERT_TRUE(subtitleBecomes("font_family_term", "可修改为本机已安装字体的名称,当前字体: Noto Mono "));
    EXPECT_EQ(setting("font_family_term"), ConfigValue(QString(" Noto Mono ")));

    QComboBox *box = p->row("right_click_func")->options;
    const int paste = box->findData(QVariant::fromValue<qlonglong>(1));
    ASSERT_GE(paste, 0);
    box->setCurrentIndex(paste);
    emit box->activated(paste);
    ASSERT_TRUE(subtitleBecomes("right_click_func", Messages::tr("粘贴")));
    EXPECT_EQ(setting("right_click_func"), ConfigValue(std::int64_t(1)));

    drain();
    _page.reset();
    stop();
    start();
    openLinks();
    p = page();
    EXPECT_EQ(subtitle("select_copy"), "关闭");
    EXPECT_FALSE(p->row("select_copy")->toggle->isChecked());
    EXPECT_EQ(subtitle("term_font_size"), "当前值: 24");
    EXPECT_EQ(subtitle("font_family_term"), "可修改为本机已安装字体的名称,当前字体: Noto Mono ");
    EXPECT_EQ(subtitle("right_click_func"), Messages::tr("粘贴"));
    EXPECT_EQ(p->row("right_click_func")->options->currentText(), Messages::tr("粘贴"));
}

TEST_F(ConfigsPageTest, ANumberOutsideWholeNumbersInRangeKeepsTheOldValueWithAMessage) {
    setSetting("term_font_size", std::int64_t(20));
    page();
    for (const char *typed : {"abc", "", "5", "73", "24.5", "1e2", "-16", "99999999999999999999"}) {
        SCOPED_TRACE(typed);
        toasts.clear();
        confirmEdit("term_font_size", typed);
        EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(20)));
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts.front().kind, ToastKind::warning);
        EXPECT_TRUE(toasts.front().text.contains("6 到 72")) << toasts.front().text.toStdString();
    }
    for (const auto &[typed, value] : {std::pair{"6", 6}, std::pair{" 72 ", 72}}) {
        confirmEdit("term_font_size", typed);
        EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(value))) << typed;
    }
    // Cancelling stores nothing.
    SettingEditDialog *d = _page->openEditDialog("term_font_size");
    d->field()->setText("30");
    QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(72)));
}

TEST_F(ConfigsPageTest, AnOptionValueThatMatchesNoOptionShowsNoSubtitle) {
    setSetting("right_click_func", std::int64_t(7));
    ConfigsPage *p = page();
    EXPECT_EQ(subtitle("right_click_func"), "");
    EXPECT_EQ(p->row("right_click_func")->options->currentIndex(), -1);
}

TEST_F(ConfigsPageTest, SettingsReachTheOpenTerminalAtOnce) {
    addSession();
    TermWidget *w = showView();
    ConfigsPage *p = page();
    confirmEdit("term_font_size", "30");
    ASSERT_TRUE(waitFor([&] { return logic->state.fontSize.value() == 30; }));
    confirmEdit("font_family_term", "DejaVu Sans Mono");
    ASSERT_TRUE(waitFor([&] { return logic->state.fontFamily.value() == "DejaVu Sans Mono"; }));
    EXPECT_EQ(w->terminalView()->textStyle().fontSize, 30);
    EXPECT_EQ(w->terminalView()->textStyle().fontFamily, "DejaVu Sans Mono");
    (void)p;
}

TEST_F(ConfigsPageTest, AfterARestartANewTerminalOpensInTheStoredFontAndSize) {
    page();
    confirmEdit("term_font_size", "30");
    confirmEdit("font_family_term", "DejaVu Sans Mono");
    ASSERT_EQ(setting("term_font_size"), ConfigValue(std::int64_t(30)));
    drain();
    _page.reset();
    stop();
    start();
    logic = Registry::put<TermLogic>();
    addSession();
    TermWidget *w = showView();
    EXPECT_TRUE(waitFor([&] { return w->terminalView()->textStyle().fontSize == 30; }))
        << w->terminalView()->textStyle().fontSize;
    EXPECT_TRUE(waitFor([&] { return w->terminalView()->textStyle().fontFamily == "DejaVu Sans Mono"; }))
        << w->terminalView()->textStyle().fontFamily.toStdString();
}

TEST_F(ConfigsPageTest, AThemeTileRecoloursTheLiveTerminalAndTheNextStartKeepsIt) {
    addSession();
    TermWidget *w = showView();
    ConfigsPage *p = page();
    ThemeTile *nord = nullptr;
    for (ThemeTile *t : p->themeTiles()) {
        EXPECT_EQ(t->isCurrent(), t->name() == TermTheme::kDefaultThemeName) << t->name().toStdString();
        if (t->name() == "Nord Light") {
            nord = t;
        }
    }
    ASSERT_TRUE(nord);
    const QColor nordBackground = TermTheme::getThemeByName("Nord Light")->background;
    ASSERT_NE(w->terminalView()->theme().background, nordBackground);

    QTest::mouseClick(nord, Qt::LeftButton);
    drain();
    // A change between dark and light rebuilds the page: the tiles are new.
    auto tileNamed = [p](const QString &name) -> ThemeTile * {
        for (ThemeTile *t : p->themeTiles()) {
            if (t->name() == name) {
                return t;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return tileNamed("Nord Light") && tileNamed("Nord Light")->isVisible(); }));
    nord = tileNamed("Nord Light");
    EXPECT_TRUE(nord->isCurrent());
    EXPECT_EQ(setting("term_theme"), ConfigValue(QString("Nord Light")));
    EXPECT_EQ(w->terminalView()->theme().background, nordBackground);
    const QImage shown = w->terminalView()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() - 3, shown.height() - 3)).rgb(), nordBackground.rgb());
    EXPECT_FALSE(find<ThemeColorController>()->isDark.value()); // a light theme lightens the application

    // The current tile again: stored again, nothing else changes.
    QTest::mouseClick(nord, Qt::LeftButton);
    drain();
    EXPECT_EQ(TermTheme::currentThemeName().value(), "Nord Light");
    EXPECT_EQ(w->terminalView()->theme().background, nordBackground);

    _page.reset();
    stop();
    start();
    TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
    runTask(TermTheme::initTheme([](const QString &name) -> QCoro::Task<std::optional<QVariant>> {
        const ConfigValue v = co_await Registry::find<ConfigServiceLogic>()->loadValue(name);
        if (const auto *text = std::get_if<QString>(&v)) {
            co_return QVariant(*text);
        }
        co_return std::nullopt;
    }));
    EXPECT_EQ(TermTheme::currentThemeName().value(), "Nord Light");
}

// The accent border and shadow move from the old current tile to the new one
// over 200 ms, not at once.
TEST_F(ConfigsPageTest, ThemeTileChangeIsAnimated) {
    TermTheme::currentThemeName().set("Dracula");
    ThemeTile was("Dracula");
    ThemeTile next("One Dark");
    was.show();
    next.show();
    EXPECT_EQ(was.emphasis(), 1.0);
    EXPECT_EQ(next.emphasis(), 0.0);
    const QColor accent(0x2B, 0x64, 0xF6);
    // The top edge's middle: on the border.
    const auto borderPixel = [](ThemeTile &t) { return QColor(t.grab().toImage().pixel(t.width() / 2, 2)); };
    const QColor unmarked = borderPixel(next);
    {
        ManualAnimationClock clock;
        TermTheme::currentThemeName().set("One Dark");
        clock.advanceFrames(3);
        EXPECT_GT(next.emphasis(), 0.0);
        EXPECT_LT(next.emphasis(), 1.0);
        EXPECT_GT(was.emphasis(), 0.0);
        EXPECT_LT(was.emphasis(), 1.0);
        const QColor midway = borderPixel(next);
        EXPECT_NE(midway.rgb(), unmarked.rgb());
        EXPECT_NE(midway.rgb(), accent.rgb());
        clock.advanceFrames(ThemeTile::kChangeMs / ManualAnimationClock::kFrameMs + 2);
    }
    EXPECT_EQ(next.emphasis(), 1.0);
    EXPECT_EQ(was.emphasis(), 0.0);
    EXPECT_EQ(borderPixel(next).rgb(), accent.rgb());
    TermTheme::currentThemeName().set(TermTheme::kDefaultThemeName);
}

TEST_F(ConfigsPageTest, PartnersShowTheirLogoForTheModeAndOnlyWebLinksOpen) {
    const QByteArray dark = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                            "<rect width='10' height='10' fill='#ffffff'/></svg>";
    const QByteArray light = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                             "<rect width='10' height='10' fill='#000000'/></svg>";
    fake.answer("/logo-dark.svg", picture("image/svg+xml", dark));
    fake.answer("/logo-light.svg", picture("image/svg+xml", light));
    auto partner = [&](const char *name, const char *url) {
        return Json{{"id", 1},
                    {"name", name},
                    {"description", "d"},
                    {"svgBlack", (fake.baseUrl() + "/logo-dark.svg").toStdString()},
                    {"svgWhite", (fake.baseUrl() + "/logo-light.svg").toStdString()},
                    {"url", url},
                    {"state", 1}};
    };
    fake.answer("/friends", FakeAnswer::envelope(Json::array({partner("web", "https://partner.example"),
                                                              partner("local", "file:///etc/passwd"),
                                                              partner("share", "smb://server/share")})));
    find<ThemeColorController>()->isDark.set(true);
    ConfigsPage *p = page();
    ASSERT_TRUE(waitFor([&] { return p->partners().size() == 3; }));
    for (const auto &col : p->partners()) {
        EXPECT_TRUE(col.logoSource.endsWith("/logo-dark.svg"));
    }
    ASSERT_TRUE(waitFor([&] { return !p->partners().front().logo->pixmap().isNull(); }));
    const QImage logo = p->partners().front().logo->pixmap().toImage();
    EXPECT_EQ(QColor(logo.pixel(logo.width() / 2, logo.height() / 2)).rgb(), QColor(Qt::white).rgb());

    for (const auto &col : p->partners()) {
        QTest::mouseClick(col.logo, Qt::LeftButton);
    }
    EXPECT_EQ(opened, QStringList{"https://partner.example"});

    find<ThemeColorController>()->isDark.set(false);
    ASSERT_TRUE(waitFor(
        [&] { return p->partners().size() == 3 && p->partners().front().logoSource.endsWith("/logo-light.svg"); }));
    ASSERT_TRUE(waitFor([&] { return !p->partners().front().logo->pixmap().isNull(); }));
    const QImage lit = p->partners().front().logo->pixmap().toImage();
    EXPECT_EQ(QColor(lit.pixel(lit.width() / 2, lit.height() / 2)).rgb(), QColor(Qt::black).rgb());
}

TEST_F(ConfigsPageTest, AQrCodeWithoutAnImageShowsTheBlurredFallback) {
    fake.answer("/qr.png", picture("image/png", png(Qt::red)));
    fake.answer("/fallback.png", picture("image/png", png(Qt::blue)));
    setSetting(ConfigsLogic::kQrFallbackSetting, fake.baseUrl() + "/fallback.png");
    fake.answer("/groups_qrcode", FakeAnswer::envelope(Json::array(
                                      {Json{{"id", 1},
                                            {"name", "群一"},
                                            {"url", (fake.baseUrl() + "/qr.png").toStdString()},
                                            {"type", 1},
                                            {"state", 1}},
                                       Json{{"id", 2}, {"name", "群二"}, {"url", ""}, {"type", 1}, {"state", 1}}})));
    ConfigsPage *p = page();
    ASSERT_TRUE(waitFor([&] { return p->qrCodes().size() == 2; }));
    ASSERT_TRUE(waitFor([&] {
        return p->qrCodes().size() == 2 && !p->qrCodes()[0].image->pixmap().isNull() &&
               !p->qrCodes()[1].image->pixmap().isNull();
    }));
    const auto &withImage = p->qrCodes()[0];
    const auto &without = p->qrCodes()[1];
    EXPECT_FALSE(withImage.fallback);
    EXPECT_FALSE(withImage.image->graphicsEffect());
    EXPECT_TRUE(without.fallback);
    auto *blur = qobject_cast<QGraphicsBlurEffect *>(without.image->graphicsEffect());
    ASSERT_TRUE(blur);
    EXPECT_EQ(blur->blurRadius(), 4);
    // Under the white veil: red lightened, blue lightened.
    const QColor red = withImage.image->pixmap().toImage().pixelColor(75, 75);
    const QColor blue = without.image->pixmap().toImage().pixelColor(75, 75);
    EXPECT_GT(red.red(), 240);
    EXPECT_GT(red.green(), 30);
    EXPECT_GT(blue.blue(), 240);
    EXPECT_LT(blue.red(), 80);
}

TEST_F(ConfigsPageTest, TheBackgroundButtonsAndSliderFollowTheEightyPercentRule) {
    backGroundImg().set(QString());
    backGroundOpa().set(0);
    ConfigsPage *p = page();
    pickImage = [](QWidget *) { return QStringLiteral("/pictures/sea.png"); };
    QTest::mouseClick(p->chooseImageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return backGroundOpa().value() == 80; }));
    EXPECT_EQ(backGroundImg().value(), "/pictures/sea.png");
    EXPECT_EQ(p->opacityLabel()->text(), "背景透明度：80%");
    EXPECT_EQ(p->opacitySlider()->value(), 80);

    p->opacitySlider()->setValue(35);
    drain();
    EXPECT_EQ(setting("background_opa"), ConfigValue(std::int64_t(35)));
    QTest::mouseClick(p->chooseImageButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(backGroundOpa().value(), 35);

    pickImage = [](QWidget *) { return QString(); }; // cancelled
    QTest::mouseClick(p->chooseImageButton(), Qt::LeftButton);
    drain();
    EXPECT_EQ(backGroundImg().value(), "/pictures/sea.png");

    QTest::mouseClick(p->clearImageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return backGroundOpa().value() == 0 && backGroundImg().value().isEmpty(); }));
    drain();
    EXPECT_EQ(setting("background_image"), ConfigValue(QString()));
    EXPECT_EQ(setting("background_opa"), ConfigValue(std::int64_t(0)));
    EXPECT_EQ(p->opacitySlider()->value(), 0);
}

TEST_F(ConfigsPageTest, TheFeedbackAndUpdateButtonsReachTheController) {
    ConfigsPage *p = page();
    QTest::mouseClick(p->feedbackButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"https://tolvexpro.example/feedback"});
    fake.answer("/versions/0", FakeAnswer::envelope(Json{{"versNum", 18}, {"downUrl", "https://x.example/a.exe"}}));
    toasts.clear();
    QTest::mouseClick(p->checkUpdateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.front().title, "检查更新成功");
}

} // namespace
