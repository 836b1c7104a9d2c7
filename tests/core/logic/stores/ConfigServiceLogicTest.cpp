#include "support/StoreFixture.h"

#include "core/logic/pages/configs/SigningKey.h"

#include "core/common/util/Task.h"
#include "core/storage/BoxError.h"
#include "core/storage/BoxDiskFaults.h"

#include <QStandardPaths>

namespace tolvex::test {
namespace {

QStringList namesOf(const RxList<std::shared_ptr<ConfigItem>> &configs) {
    QStringList names;
    for (const auto &c : configs) {
        names << c->name;
    }
    return names;
}

std::shared_ptr<ConfigItem> setting(const QString &name, const QString &type, ConfigValue value,
                                    const QString &tips = {}) {
    auto c = std::make_shared<ConfigItem>();
    c->name = name;
    c->type = type;
    c->value = std::move(value);
    c->tips = tips;
    c->group = "杂项";
    return c;
}

class ConfigServiceLogicTest : public StoreFixture {
protected:
    // The boxes open with disk faults a test may stage.
    void SetUp() override {
        BoxStore::instance().setDiskFaults(disk);
        StoreFixture::SetUp();
    }
    void TearDown() override {
        StoreFixture::TearDown();
        BoxStore::instance().setDiskFaults(nullptr);
    }

    // Stops, writes the records into "configs" as an earlier run left them, starts.
    void startWith(std::vector<std::shared_ptr<ConfigItem>> records) {
        stop();
        std::vector<std::pair<QString, std::shared_ptr<ConfigItem>>> entries;
        for (auto &r : records) {
            entries.emplace_back(r->name, r);
        }
        seed("configs", std::move(entries));
        start();
    }
    ConfigServiceLogic *configs() { return find<ConfigServiceLogic>(); }
    std::shared_ptr<ConfigItem> load(const QString &name) { return runTask(configs()->loadConfig(name)); }

    std::shared_ptr<BoxDiskFaults> disk = std::make_shared<BoxDiskFaults>();
};

TEST_F(ConfigServiceLogicTest, AMergeStillWritingWhenTheStoresGoLeavesThemAlone) {
    Box *box = BoxStore::instance().box("configs");
    const QString name = ConfigState::getDefaultConfigs().front()->name;
    box->getRecord<ConfigItem>(name)->tips = "an older text"; // so the merge writes before it publishes
    startDetached(find<ConfigState>()->fetchConfigs(box));
    Registry::instance().clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    drain(); // the write ends after its state is gone: nothing of the state may be touched
    flushBoxes();
}

TEST_F(ConfigServiceLogicTest, AFreshDataFolderHoldsExactlyTheBuiltInDefaults) {
    QStringList expected;
    for (const auto &d : ConfigState::getDefaultConfigs()) {
        expected << d->name;
    }
    ASSERT_EQ(expected.size(), 23);
    expected.sort(); // code unit order, as the box yields them
    EXPECT_EQ(namesOf(find<ConfigState>()->configs), expected);
    Box *box = BoxStore::instance().box("configs");
    EXPECT_EQ(box->length(), 23);
    EXPECT_EQ(find<ConfigState>()->appVersion(), "2.1.0");

    struct Row {
        const char *name;
        const char *type;
        ConfigValue value;
        const char *group;
    };
    const std::vector<Row> rows{
        {"shortcuts", "text", QString(""), "杂项"},
        {"is_first_run", "switch", true, "杂项"},
        {"syn_pwd", "text", QString(""), "杂项"},
        {"right_click_func", "option", std::int64_t(2), "终端"},
        {"sync_time", "option", std::int64_t(1), "终端"},
        {"term_font_size", "number", std::int64_t(16), "终端"},
        {"term_command_tips", "switch", false, "终端"},
        {"background_opa", "number", std::int64_t(0), "杂项"},
        {"term_auto_open_panel", "switch", true, "终端"},
        {"font_family", "text", QString("默认"), "通用"},
        {"sftp_download_path", "text", ConfigState::getDownLoadPath(), "通用"},
        {"update_public_key", "text", QString(ConfigState::kUpdatePublicKey), "杂项"},
        {"site_url", "text", QString("https://tolvexpro.example"), "杂项"},
        {"qrcode_fallback_url", "text", QString(ConfigState::kQrCodeFallbackUrl), "杂项"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const auto c = load(r.name);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->type, r.type);
        EXPECT_EQ(c->value, r.value);
        EXPECT_EQ(c->group, r.group);
    }
    const auto sync = load("sync_time");
    ASSERT_TRUE(sync->options);
    ASSERT_EQ(sync->options->size(), 3u);
    EXPECT_EQ(sync->options->at(1).id, 2);
    EXPECT_EQ(sync->options->at(1).name, "发生修改时");
    EXPECT_EQ(sync->options->at(1).tips, "发生修改时");
    EXPECT_FALSE(load("theme_model"));
}

TEST_F(ConfigServiceLogicTest, DownloadPathIsTheDownloadsFolderJoinedWithTolvexDownload) {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(ConfigServiceLogic::getDownLoadPath(), QDir::toNativeSeparators(downloads + "/TolvexDownload"));
    EXPECT_FALSE(QFileInfo::exists(ConfigServiceLogic::getDownLoadPath()));
}

TEST_F(ConfigServiceLogicTest, TheMergeAtStartDeletesUnknownResetsChangedTypesAndKeepsValues) {
    auto badOptions = setting("right_click_func", "option", std::int64_t(1), "终端右键点击事件");
    badOptions->options = std::vector<ConfigOption>{{1, "粘贴", "粘贴"}, {2, "菜单", "菜单"}};
    startWith({
        setting("theme_model", "switch", true),                                   // unknown
        setting("term_font_size", "text", QString("20"), "终端默认字体大小(px)"), // type changed
        setting("select_copy", "switch", false, "old label"),                     // label changed
        setting("term_theme", "text", QString("Dracula"), "终端主题"),            // unchanged
        setting("background_opa", "number", QString("x"), "背景透明度"),          // value of another kind
        badOptions,
    });
    EXPECT_FALSE(load("theme_model"));
    EXPECT_EQ(BoxStore::instance().box("configs")->length(), 23);
    EXPECT_EQ(find<ConfigState>()->configs.size(), 23u);

    const auto font = load("term_font_size");
    EXPECT_EQ(font->type, "number");
    EXPECT_EQ(font->value, ConfigValue(std::int64_t(16)));
    const auto copy = load("select_copy");
    EXPECT_EQ(copy->tips, "终端选中文本自动复制");
    EXPECT_EQ(copy->value, ConfigValue(false));
    EXPECT_EQ(copy->group, "杂项"); // the merge never moves a setting
    EXPECT_EQ(load("term_theme")->value, ConfigValue(QString("Dracula")));
    EXPECT_EQ(load("background_opa")->value, ConfigValue(std::int64_t(0)));
    const auto right = load("right_click_func");
    EXPECT_EQ(right->value, ConfigValue(std::int64_t(2)));
    EXPECT_EQ(right->options->at(1).name, "打开右键菜单");
}

TEST_F(ConfigServiceLogicTest, AnOptionValueSurvivesWhileItsListMatches) {
    runTask(configs()->updateConfig("right_click_func", std::int64_t(1)));
    EXPECT_EQ(load("right_click_func")->value, ConfigValue(std::int64_t(1)));
    restart();
    EXPECT_EQ(load("right_click_func")->value, ConfigValue(std::int64_t(1)));

    struct Row {
        const char *why;
        std::vector<ConfigOption> options;
    };
    const std::vector<Row> rows{
        {"shorter", {{1, "粘贴", "粘贴"}}},
        {"other id", {{1, "粘贴", "粘贴"}, {3, "打开右键菜单", "打开右键菜单"}}},
        {"other tips", {{1, "粘贴", "粘贴"}, {2, "打开右键菜单", "菜单"}}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        auto stored = setting("right_click_func", "option", std::int64_t(1), "终端右键点击事件");
        stored->options = r.options;
        startWith({stored});
        const auto merged = load("right_click_func");
        EXPECT_EQ(merged->value, ConfigValue(std::int64_t(2)));
        EXPECT_EQ(merged->options->size(), 2u);
    }
}

// A data folder from a release whose key and addresses have since been
// replaced: what that release wrote gives way to today's defaults, what the
// user typed stays.
TEST_F(ConfigServiceLogicTest, AStoredEarlierBuiltInGivesWayToTodaysAndAUserValueStays) {
    const QString oldKey = QString(SigningKey().publicPem());
    const QString oldSite = "https://old.tolvexpro.example";
    const QString oldQr = "https://old.tolvexpro.example/qrcode.png";
    auto &earlier = earlierConfigDefaults;
    const auto saved = earlier;
    earlier["update_public_key"] << oldKey;
    earlier["site_url"] << oldSite;
    earlier["qrcode_fallback_url"] << oldQr;

    startWith({
        setting("update_public_key", "text", oldKey, "安装包签名公钥"),
        setting("site_url", "text", oldSite + "  ", "官网地址"),                               // spaces around it
        setting("qrcode_fallback_url", "text", QString("https://mine.example/qr.png"), "二维码占位图地址"), // the user's
    });
    EXPECT_EQ(load("update_public_key")->value, ConfigValue(QString(ConfigState::kUpdatePublicKey)));
    EXPECT_EQ(load("site_url")->value, ConfigValue(QString(ConfigState::kSiteUrl)));
    EXPECT_EQ(load("qrcode_fallback_url")->value, ConfigValue(QString("https://mine.example/qr.png")));
    EXPECT_EQ(configs()->siteUrl(), ConfigState::kSiteUrl);

    // Written back, not only shown: the next start reads today's key from the file.
    earlier = saved;
    restart();
    EXPECT_EQ(load("update_public_key")->value, ConfigValue(QString(ConfigState::kUpdatePublicKey)));

    // A user who sets an old address again later keeps it only while the
    // table does not know it.
    runTask(configs()->updateConfig("site_url", oldSite));
    EXPECT_EQ(load("site_url")->value, ConfigValue(oldSite));
}

TEST_F(ConfigServiceLogicTest, UpdateSaveAndTheirNotifications) {
    auto &list = find<ConfigState>()->configs;
    {
        Notifications n(list);
        runTask(configs()->updateConfig("term_font_size", std::int64_t(18)));
        EXPECT_EQ(n.count, 1);
    }
    EXPECT_EQ(load("term_font_size")->value, ConfigValue(std::int64_t(18)));
    {
        Notifications n(list);
        runTask(configs()->updateConfig("theme_model", true)); // not stored: nothing happens
        EXPECT_EQ(n.count, 0);
        EXPECT_FALSE(load("theme_model"));
    }
    {
        // A record from loadConfig changed and saved: no merge, no notification.
        auto image = load("background_image");
        image->value = QString("/tmp/bg.png");
        Notifications n(list);
        runTask(configs()->saveConfig(image));
        EXPECT_EQ(n.count, 0);
        EXPECT_EQ(load("background_image")->value, ConfigValue(QString("/tmp/bg.png")));
        EXPECT_NE(std::find(list.begin(), list.end(), image), list.end());
    }
    // A stored unknown setting goes at the next update.
    runTask(configs()->saveConfig(setting("theme_model", "switch", true)));
    EXPECT_TRUE(load("theme_model"));
    runTask(configs()->updateConfig("select_copy", false));
    EXPECT_FALSE(load("theme_model"));
    EXPECT_EQ(list.size(), 23u);

    // The sync password is kept, and sealed on disk.
    auto pwd = load("syn_pwd");
    pwd->value = QString("hunter2-sync");
    runTask(configs()->saveConfig(pwd));
    restart();
    EXPECT_EQ(load("syn_pwd")->value, ConfigValue(QString("hunter2-sync")));
    EXPECT_EQ(load("background_image")->value, ConfigValue(QString("/tmp/bg.png")));
    QFile file(BoxStore::instance().box("configs")->dataPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains("hunter2-sync"));
    EXPECT_FALSE(bytes.contains(QString("hunter2-sync").toUtf8()));
}

TEST_F(ConfigServiceLogicTest, ARefusedUpdateLeavesTheOldValueEverywhere) {
    const ConfigValue before = load("term_font_size")->value;
    ASSERT_NE(before, ConfigValue(std::int64_t(18)));
    auto &list = find<ConfigState>()->configs;
    Notifications n(list);
    disk->failAppends = 1;
    EXPECT_THROW(runTask(configs()->updateConfig("term_font_size", std::int64_t(18))), BoxError);
    disk->failAppends = 0;
    EXPECT_EQ(n.count, 0);
    EXPECT_EQ(load("term_font_size")->value, before);
    for (const auto &item : list) {
        if (item->name == "term_font_size") {
            EXPECT_EQ(item->value, before);
        }
    }
    // The next write of the box carries the old value, not the refused one.
    runTask(configs()->updateConfig("select_copy", false));
    restart();
    EXPECT_EQ(load("term_font_size")->value, before);
    EXPECT_EQ(load("select_copy")->value, ConfigValue(false));
}

TEST_F(ConfigServiceLogicTest, TheUploadHookReadsSyncTime) {
    EXPECT_EQ(configs()->syncTime(), 1);
    runTask(configs()->updateConfig("sync_time", std::int64_t(2)));
    EXPECT_EQ(configs()->syncTime(), 2);
    // Logged in, "sync_time" 2: the hook starts one upload.
    runTask(find<UserServiceLogic>()->addUser(makeUser("u1")));
    autoSyncCloud();
    ASSERT_TRUE(QTest::qWaitFor([&] { return uploads == 1; }, 30000));
    runTask(configs()->updateConfig("sync_time", std::int64_t(3)));
    autoSyncCloud();
    drain();
    EXPECT_EQ(uploads, 1);
}

} // namespace
} // namespace tolvex::test
