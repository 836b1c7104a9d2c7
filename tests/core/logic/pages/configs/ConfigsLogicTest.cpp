#include "core/logic/pages/configs/UpdateFixture.h"

#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/ErrorLog.h"
#include "core/common/util/Task.h"

#include <QFile>

using namespace tolvex;
using namespace tolvex::test;

namespace {

class ConfigsLogicTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        backGroundImg().set(QString());
        backGroundOpa().set(0);
        logic->urlOpener = [this](const QUrl &u) {
            opened << u.toString();
            return true;
        };
    }
    ConfigValue stored(const QString &name) {
        flushBoxes();
        auto item = runTask(find<ConfigServiceLogic>()->loadConfig(name));
        return item ? item->value : ConfigValue{};
    }
    static QString errorLog() {
        QFile f(errorLogPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList opened;
};

TEST_F(ConfigsLogicTest, QrCodesAndPartnersAreReplacedWholeAndKeptWhenAFetchFails) {
    runTask(logic->getQRCodes());
    runTask(logic->getFriendsLogo());
    ASSERT_EQ(logic->state.qrCodes.size(), 1u);
    EXPECT_EQ(logic->state.qrCodes.at(0).name, "交流群");
    ASSERT_EQ(logic->state.friends.size(), 1u);
    EXPECT_EQ(logic->state.friends.at(0).url, "https://partner.example");

    const FakeAnswer failures[] = {
        FakeAnswer::httpStatus(500),
        FakeAnswer::envelope(Json("not a list")),
        FakeAnswer::envelope(Json::array({Json{{"id", 2}, {"name", "ok"}}, Json("not an entry")})),
        FakeAnswer::envelope(nullptr, false),
    };
    for (const FakeAnswer &a : failures) {
        SCOPED_TRACE(a.body.toStdString());
        fake.answer("/groups_qrcode", a);
        fake.answer("/friends", a);
        runTask(logic->getQRCodes());
        runTask(logic->getFriendsLogo());
        EXPECT_EQ(logic->state.qrCodes.size(), 1u);
        EXPECT_EQ(logic->state.friends.size(), 1u);
    }
    fake.answer("/friends", FakeAnswer::envelope(Json::array()));
    runTask(logic->getFriendsLogo());
    EXPECT_TRUE(logic->state.friends.empty());
}

TEST_F(ConfigsLogicTest, TheListsArriveOnTheirOwnAfterTheStartDelay) {
    Registry::remove<ConfigsLogic>();
    fake.clearRequests();
    // The delay is the controller's; the test shortens it before the start runs.
    auto built = std::make_unique<ConfigsLogic>();
    built->listDelayMs = 10;
    logic = Registry::put<ConfigsLogic>(std::move(built));
    ASSERT_TRUE(waitFor([this] { return logic->state.qrCodes.size() == 1 && logic->state.friends.size() == 1; }));
    EXPECT_EQ(requestsTo("/groups_qrcode"), 1);
    EXPECT_EQ(requestsTo("/friends"), 1);
}

TEST_F(ConfigsLogicTest, OnlyWebLinksAreOpenedAndARefusalReachesTheErrorLog) {
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://partner.example/about", true},
        {"http://partner.example", true},
        {"file:///etc/passwd", false},
        {"smb://fileserver/share/setup.exe", false},
        {"tolvex://run?cmd=rm", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        logic->openLink(c.url);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        EXPECT_EQ(errorLog().contains(QStringLiteral("Could not launch ") + c.url + "\n"), !c.opens);
    }
    // A link the platform cannot open is an error as well.
    logic->urlOpener = [](const QUrl &) { return false; };
    logic->openLink("https://nowhere.example");
    EXPECT_TRUE(errorLog().contains("Could not launch https://nowhere.example"));
}

TEST_F(ConfigsLogicTest, TheFeedbackPageLiesUnderTheSiteSetting) {
    EXPECT_EQ(logic->feedbackUrl(), "https://tolvexpro.example/feedback");
    runTask(find<ConfigServiceLogic>()->updateConfig(ConfigsLogic::kSiteSetting, QString("https://maker.example/")));
    EXPECT_EQ(logic->feedbackUrl(), "https://maker.example/feedback");
    logic->openLink(logic->feedbackUrl());
    EXPECT_EQ(opened, QStringList{"https://maker.example/feedback"});
    runTask(find<ConfigServiceLogic>()->updateConfig(ConfigsLogic::kSiteSetting, QString("file:///home")));
    opened.clear();
    logic->openLink(logic->feedbackUrl());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ConfigsLogicTest, ANewImageShowsThroughAtEightyPercentUnlessATransparencyIsSet) {
    auto *theme = find<ThemeColorController>();
    struct Case {
        int opaBefore;
        const char *image;
        int opaAfter;
    } cases[] = {
        {0, "/pictures/a.png", 80},
        {35, "/pictures/a.png", 35},
        {100, "/pictures/b.png", 100},
        {50, "", 50}, // an empty path never raises it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.opaBefore);
        runTask(logic->setBackGroundOpa(c.opaBefore));
        runTask(logic->setBackGroundImage(c.image));
        ASSERT_TRUE(waitFor([&] { return stored("background_opa") == ConfigValue(std::int64_t(c.opaAfter)); }));
        EXPECT_EQ(backGroundOpa().value(), c.opaAfter);
        EXPECT_EQ(backGroundImg().value(), c.image);
        EXPECT_EQ(stored("background_image"), ConfigValue(QString(c.image)));
        EXPECT_NEAR(theme->lightBackgroundColor.value().alphaF(), 1.0 - c.opaAfter / 100.0, 0.01);
        EXPECT_NEAR(theme->darkBackgroundColor.value().alphaF(), 1.0 - c.opaAfter / 100.0, 0.01);
    }
    // What "清除背景图" does.
    runTask(logic->setBackGroundImage("/pictures/a.png"));
    runTask(logic->setBackGroundImage(QString()));
    runTask(logic->setBackGroundOpa(0));
    EXPECT_EQ(stored("background_image"), ConfigValue(QString()));
    EXPECT_EQ(stored("background_opa"), ConfigValue(std::int64_t(0)));

    // The slider reports every step without waiting: the last one is stored.
    for (int v = 5; v <= 65; v += 5) {
        startDetached(logic->setBackGroundOpa(v));
    }
    runTask(logic->setBackGroundOpa(70));
    EXPECT_EQ(backGroundOpa().value(), 70);
    EXPECT_EQ(stored("background_opa"), ConfigValue(std::int64_t(70)));
    runTask(logic->setBackGroundOpa(250));
    EXPECT_EQ(stored("background_opa"), ConfigValue(std::int64_t(100)));

    // A change of theme puts back the theme's opaque backgrounds until the
    // transparency is set again.
    runTask(logic->setBackGroundOpa(40));
    const QString before = TermTheme::currentThemeName().value();
    TermTheme::currentThemeName().set(before == "Dracula" ? "Nord Light" : "Dracula");
    EXPECT_EQ(theme->lightBackgroundColor.value().alpha(), 255);
    EXPECT_EQ(theme->darkBackgroundColor.value().alpha(), 255);
    runTask(logic->setBackGroundOpa(40));
    EXPECT_NEAR(theme->darkBackgroundColor.value().alphaF(), 0.6, 0.01);
    TermTheme::currentThemeName().set(before);
    runTask(logic->setBackGroundOpa(100));

    // And a restart reads them back.
    stop();
    start();
    EXPECT_EQ(stored("background_opa"), ConfigValue(std::int64_t(100)));
    EXPECT_EQ(stored("background_image"), ConfigValue(QString()));
}

} // namespace
