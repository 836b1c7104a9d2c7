#include "core/logic/pages/configs/UpdateFixture.h"

#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "core/common/util/FileUtil.h"
#include "core/logic/pages/configs/InstallerSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using namespace tolvex;
using namespace tolvex::test;

namespace {

class UpdateCheckTest : public UpdateFixture {
protected:
    const QByteArray installer = "#!/bin/sh\nexit 0\n";

    void skip(std::int64_t build) { runTask(find<ActiveStatusServiceLogic>()->updateSkipVersion(build)); }
};

TEST_F(UpdateCheckTest, NewerBuildsNotSkippedAreOfferedAndOnlyAManualCheckSaysUpToDate) {
    serveInstaller("/setup.sh", installer, key.sign(installer));
    struct Case {
        std::int64_t versNum;
        std::int64_t skipped;
        bool manual;
        const char *toast; // "" for none
        bool offered;
    } cases[] = {
        {17, 0, true, "检查更新成功", false},
        {18, 0, true, "检查更新成功", false},
        {18, 0, false, "", false},
        {17, 0, false, "", false},
        {0, 0, true, "检查更新成功", false}, // never a downgrade, whatever the service says
        {-5, 0, false, "", false},
        {19, 0, false, "", true},
        {19, 0, true, "", true},
        {19, 19, true, "", false}, // skipped: nothing, not even for the button
        {19, 19, false, "", false},
        {20, 19, false, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.versNum << " skipped " << c.skipped << " manual " << c.manual);
        skip(c.skipped);
        serveVersion(c.versNum, url("/setup.sh"), "修复");
        toasts.clear();
        offers.clear();
        fake.clearRequests();
        check(c.manual);
        EXPECT_EQ(requestsTo("/versions/0", "GET"), 1);
        EXPECT_EQ(toastTitles(), c.toast[0] ? QStringList{c.toast} : QStringList{});
        if (c.toast[0]) {
            EXPECT_EQ(toasts.front().text, "当前已是最新版本");
        }
        ASSERT_EQ(offers.size(), c.offered ? 1u : 0u);
        EXPECT_EQ(requestsTo("/setup.sh", "GET"), c.offered ? 1 : 0);
        EXPECT_EQ(requestsTo("/setup.sh.sig", "GET"), c.offered ? 1 : 0);
        if (c.offered) {
            EXPECT_EQ(requestsTo("/setup.sh", "HEAD"), 1);
            EXPECT_EQ(offers.front().versNum, c.versNum);
            EXPECT_EQ(offers.front().note, "修复");
            EXPECT_EQ(offers.front().shownName, "setup.sh");
        }
    }
    EXPECT_TRUE(launched.isEmpty()); // offering never starts anything
}

TEST_F(UpdateCheckTest, ASkippedBuildStaysQuietUntilTheServiceOffersAnother) {
    serveInstaller("/setup.sh", installer, key.sign(installer));
    serveVersion(19, url("/setup.sh"));
    check(false);
    ASSERT_EQ(offers.size(), 1u);
    skip(offers.front().versNum); // what "跳过" does
    offers.clear();
    check(true);
    check(false);
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(toasts.empty());

    // The skip survives a restart of the stores.
    stop();
    start();
    logic = registerLogic();
    runTask(find<ConfigServiceLogic>()->updateConfig(ConfigsLogic::kPublicKeySetting, QString(key.publicPem())));
    ASSERT_TRUE(waitFor([] { return bool(Registry::find<ActiveStatusState>()->activeStatus.value()); }));
    check(true);
    EXPECT_TRUE(offers.empty());

    serveVersion(20, url("/setup.sh"));
    check(false);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers.front().versNum, 20);
}

TEST_F(UpdateCheckTest, AnswersThatCannotBeReadEndTheCheckSilently) {
    const FakeAnswer answers[] = {
        FakeAnswer::httpStatus(500),
        FakeAnswer::malformedJson(),
        FakeAnswer::envelope(Json{{"versNum", 30}, {"downUrl", url("/setup.sh").toStdString()}}, false),
        FakeAnswer::envelope(Json{{"versNum", "30"}, {"downUrl", url("/setup.sh").toStdString()}}),
        FakeAnswer::envelope(Json{{"downUrl", url("/setup.sh").toStdString()}}),
        FakeAnswer::envelope(Json::array()),
    };
    serveInstaller("/setup.sh", installer, key.sign(installer));
    for (const FakeAnswer &a : answers) {
        SCOPED_TRACE(a.body.toStdString());
        fake.answer("/versions/0", a);
        fake.clearRequests();
        check(true);
        EXPECT_EQ(requestsTo("/setup.sh"), 0);
        EXPECT_TRUE(toasts.empty());
        EXPECT_TRUE(offers.empty());
    }
}

// The installer client is not the service client: the token stays with the service.
struct TokenUser : SessionUser {
    bool isLoggedIn() const override { return true; }
    QString token() const override { return QStringLiteral("secret-token"); }
    void logOut() override {}
};

TEST_F(UpdateCheckTest, ASignedInstallerIsSavedUnderAFixedNameAndStartedAsAProgramOfItsOwn) {
    QTemporaryDir outside;
    const QString marker = outside.filePath("installer-ran");
    const QByteArray script = "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n";
    serveInstaller("/dl/..%2F..%2Fsetup.sh", script, key.sign(script));
    TokenUser user;
    signedIn = &user;
    serveVersion(19, url("/dl/..%2F..%2Fsetup.sh?build=19&name=../../x.exe"));
    check(false);
    signedIn = nullptr;

    ASSERT_EQ(offers.size(), 1u);
    const QFileInfo saved(offers.front().installerPath);
    EXPECT_EQ(saved.fileName(), "tolvex-update.sh");
    EXPECT_EQ(saved.absolutePath(), QFileInfo(logic->downloadFolder()).absoluteFilePath());
    EXPECT_EQ((QFileInfo(logic->downloadFolder()).permissions() & (QFile::ReadGroup | QFile::ReadOther)).toInt(), 0);
    EXPECT_EQ(offers.front().shownName, "setup.sh");
    for (const auto &r : fake.requests()) {
        SCOPED_TRACE(r.target.toStdString());
        EXPECT_EQ(r.hasHeader("ttoken"), r.path == "/versions/0"); // the service's own request carries it
    }
    EXPECT_EQ(requestsTo("/dl/..%2F..%2Fsetup.sh.sig", "GET"), 1);

    logic->launcher = [](const QString &path) { startExternalApp(path); };
    ASSERT_TRUE(logic->installUpdate(offers.front().installerPath));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(marker); }));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll(), "ran\n");
}

// The signature comes first: without a readable one nothing is downloaded. At
// start-up a refusal only reaches the debug log; the button says why.
TEST_F(UpdateCheckTest, InstallersWithoutAValidSignatureOrOverPlainHttpAreDeletedAndNeverStarted) {
    const QByteArray other = "#!/bin/sh\necho other\n";
    struct Case {
        const char *what;
        QString downUrl;
        std::optional<QByteArray> signature;
        FakeAnswer sigAnswer; // used when signature is none and this has a body or status
        bool requestsSignature;
        bool requestsInstaller;
    } cases[] = {
        {"signature of other bytes", url("/setup.sh"), key.sign(other), {}, true, true},
        {"signature by another key", url("/setup.sh"), SigningKey().sign(installer), {}, true, true},
        {"no signature file", url("/setup.sh"), std::nullopt, FakeAnswer::httpStatus(404), true, false},
        {"an error page for the signature", url("/setup.sh"), std::nullopt, FakeAnswer::text("<html>no</html>"), true,
         false},
        {"a signature file too long to be one", url("/setup.sh"), QByteArray(4096, 'A'), {}, true, false},
        {"plain http to another host", "http://updates.tolvexpro.example/setup.sh", key.sign(installer), {}, false,
         false},
        {"file address", "file:///bin/sh", key.sign(installer), {}, false, false},
    };
    for (const bool manual : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (manual ? ", manual" : ", at start"));
            fake.answer("/setup.sh", bytes(installer));
            fake.answer("/setup.sh.sig", c.signature ? bytes(*c.signature) : c.sigAnswer);
            serveVersion(19, c.downUrl);
            toasts.clear();
            fake.clearRequests();
            check(manual);
            EXPECT_EQ(requestsTo("/setup.sh.sig", "GET"), c.requestsSignature ? 1 : 0);
            EXPECT_EQ(requestsTo("/setup.sh", "GET"), c.requestsInstaller ? 1 : 0);
            EXPECT_EQ(requestsTo("/setup.sh", "HEAD"), c.requestsInstaller ? 1 : 0);
            if (c.requestsInstaller) {
                // The installer is asked for only once its signature is in.
                const auto &r = fake.requests();
                const auto sig = std::find_if(r.begin(), r.end(), [](const auto &q) { return q.path == "/setup.sh.sig"; });
                const auto inst = std::find_if(r.begin(), r.end(), [](const auto &q) { return q.path == "/setup.sh"; });
                EXPECT_LT(sig - r.begin(), inst - r.begin());
            }
            EXPECT_TRUE(offers.empty());
            EXPECT_TRUE(downloadedFiles().isEmpty()) << downloadedFiles().join(", ").toStdString();
            if (!manual) {
                EXPECT_TRUE(toasts.empty()) << toastTitles().join(", ").toStdString();
                continue;
            }
            EXPECT_EQ(toastTitles(), QStringList{"安装包已拒绝"});
            if (toasts.empty()) {
                continue; // the other rows still report
            }
            EXPECT_EQ(toasts.front().kind, ToastKind::warning);
            EXPECT_TRUE(toasts.front().text.contains("未运行")) << toasts.front().text.toStdString();
        }
    }
    EXPECT_TRUE(launched.isEmpty());
}

// A key setting that holds no key refuses every installer before it is downloaded.
TEST_F(UpdateCheckTest, AKeySettingThatIsNoKeyDownloadsNothing) {
    runTask(find<ConfigServiceLogic>()->updateConfig(ConfigsLogic::kPublicKeySetting, QString("not a key")));
    serveInstaller("/setup.sh", installer, key.sign(installer));
    serveVersion(19, url("/setup.sh"));
    fake.clearRequests();
    check(false);
    EXPECT_EQ(requestsTo("/setup.sh"), 0);
    EXPECT_TRUE(toasts.empty());
    check(true);
    EXPECT_EQ(requestsTo("/setup.sh"), 0);
    EXPECT_EQ(toastTitles(), QStringList{"安装包已拒绝"});
    EXPECT_TRUE(offers.empty());
}

TEST_F(UpdateCheckTest, AnInstallerChangedAfterTheOfferIsRejectedWhenInstalled) {
    serveInstaller("/setup.sh", installer, key.sign(installer));
    serveVersion(19, url("/setup.sh"));
    check(false);
    ASSERT_EQ(offers.size(), 1u);
    const QString path = offers.front().installerPath;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("rm -rf ~\n");
    }
    EXPECT_FALSE(logic->installUpdate(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(launched.isEmpty());
    ASSERT_EQ(toastTitles(), QStringList{"安装包已拒绝"});

    // A file elsewhere is never started, nor deleted.
    QTemporaryDir elsewhere;
    const QString foreign = elsewhere.filePath("tolvex-update.sh");
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(installer);
    f.close();
    QFile::copy(path + ".sig", foreign + ".sig");
    EXPECT_FALSE(logic->installUpdate(foreign));
    EXPECT_TRUE(QFile::exists(foreign));
    EXPECT_TRUE(launched.isEmpty());
}

// What lies beside the offered file when 安装 is pressed is checked again, not trusted.
TEST_F(UpdateCheckTest, ASignatureLostOrReplacedAfterTheOfferIsRejectedWhenInstalled) {
    struct Case {
        const char *what;
        std::optional<QByteArray> signature; // none: the ".sig" file is removed
    } cases[] = {
        {"signature file removed", std::nullopt},
        {"signature file emptied", QByteArray()},
        {"signature by another key", SigningKey().sign(installer)},
        {"signature of other bytes", key.sign("#!/bin/sh\necho other\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        serveInstaller("/setup.sh", installer, key.sign(installer));
        serveVersion(19, url("/setup.sh"));
        offers.clear();
        toasts.clear();
        check(false);
        ASSERT_EQ(offers.size(), 1u);
        const QString path = offers.front().installerPath;
        QFile::remove(path + ".sig");
        if (c.signature) {
            QFile sig(path + ".sig");
            ASSERT_TRUE(sig.open(QIODevice::WriteOnly));
            sig.write(*c.signature);
        }
        EXPECT_FALSE(logic->installUpdate(path));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(QFile::exists(path + ".sig"));
        EXPECT_TRUE(launched.isEmpty());
        ASSERT_EQ(toastTitles(), QStringList{"安装包已拒绝"});
        EXPECT_TRUE(toasts.front().text.contains("未运行")) << toasts.front().text.toStdString();
    }
}

// The download itself refuses plain http away from loopback, whoever calls it.
TEST_F(UpdateCheckTest, DownloadingRefusesPlainHttpBeforeAnyRequest) {
    for (const char *address :
         {"http://updates.tolvexpro.example/setup.sh", "ftp://127.0.0.1/setup.sh", "file:///bin/sh"}) {
        SCOPED_TRACE(address);
        QString error;
        bool done = false;
        runTask(logic->downloadFile(
            QString::fromUtf8(address), [&error](const QString &e) { error = e; }, [](qint64, qint64) {},
            [&done](const QString &) { done = true; }));
        EXPECT_FALSE(done);
        EXPECT_TRUE(error.startsWith("not https")) << error.toStdString();
        EXPECT_TRUE(downloadedFiles().isEmpty());
    }
}

TEST_F(UpdateCheckTest, FailedDownloadsWarnOnlyAManualCheckAndLeaveNoFile) {
    struct Case {
        const char *what;
        FakeAnswer installerAnswer;
        bool manual;
        bool warned;
    } cases[] = {
        {"not found, manual", FakeAnswer::httpStatus(404), true, true},
        {"not found, at start", FakeAnswer::httpStatus(404), false, false},
        {"server error, manual", FakeAnswer::httpStatus(500), true, true},
        // A redirect may not leave https or loopback.
        {"redirect to plain http elsewhere", FakeAnswer::redirect("http://updates.tolvexpro.example/setup.sh"), true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.answer("/setup.sh", c.installerAnswer);
        fake.answer("/setup.sh.sig", bytes(key.sign(installer)));
        serveVersion(19, url("/setup.sh"));
        toasts.clear();
        check(c.manual);
        EXPECT_TRUE(offers.empty());
        EXPECT_TRUE(downloadedFiles().isEmpty());
        if (c.warned) {
            ASSERT_EQ(toastTitles(), QStringList{"检查更新失败"});
            EXPECT_EQ(toasts.front().text, "因网络原因下载新版本失败，请稍后重试");
        } else {
            EXPECT_TRUE(toasts.empty());
        }
    }
    // A redirect within loopback is followed.
    fake.answer("/moved.sh", FakeAnswer::redirect("/setup.sh"));
    serveInstaller("/setup.sh", installer, key.sign(installer));
    serveVersion(19, url("/moved.sh"));
    fake.answer("/moved.sh.sig", FakeAnswer::redirect("/setup.sh.sig"));
    check(true);
    EXPECT_EQ(offers.size(), 1u);
}

TEST_F(UpdateCheckTest, ASecondCheckDuringADownloadStartsNoSecondWriter) {
    FakeAnswer stalled = FakeAnswer::stalled();
    fake.answer("/setup.sh", stalled);
    fake.answer("/setup.sh.sig", bytes(key.sign(installer)));
    serveVersion(19, url("/setup.sh"));
    runTask(logic->checkUpdate(true));
    ASSERT_TRUE(waitFor([this] { return requestsTo("/setup.sh", "HEAD") == 1; }));
    EXPECT_TRUE(logic->isDownloading());
    runTask(logic->checkUpdate(true));
    ASSERT_EQ(toastTitles(), QStringList{"检查更新"});
    EXPECT_EQ(toasts.front().text, "新版本正在下载中");

    fake.answer("/setup.sh", bytes(installer));
    fake.releaseStalled(bytes({}));
    ASSERT_TRUE(waitFor([this] { return !logic->isDownloading(); }));
    EXPECT_EQ(requestsTo("/setup.sh", "HEAD"), 1);
    EXPECT_EQ(requestsTo("/setup.sh", "GET"), 1);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(InstallerSignature::verify(offers.front().installerPath, key.sign(installer), key.publicPem()),
              InstallerSignature::Result::valid);
}

// The application quits the way closing its window does: its loop ends.
void quitApplication() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The run's download folder does not outlive the run, unless the installer
// in it was started (it may still be running from there).
TEST_F(UpdateCheckTest, TheDownloadFolderGoesWhenTheApplicationQuitsUnlessItsInstallerRuns) {
    serveInstaller("/setup.sh", installer, key.sign(installer));
    serveVersion(19, url("/setup.sh"));
    for (const bool install : {false, true}) {
        SCOPED_TRACE(install ? "installed" : "offered only");
        offers.clear();
        check(false);
        ASSERT_EQ(offers.size(), 1u);
        const QString folder = QFileInfo(offers.front().installerPath).absolutePath();
        ASSERT_TRUE(QFileInfo(folder).isDir());
        if (install) {
            ASSERT_TRUE(logic->installUpdate(offers.front().installerPath));
            EXPECT_EQ(launched.size(), 1);
        }
        quitApplication();
        EXPECT_EQ(QFileInfo(folder).isDir(), install) << folder.toStdString();
        QDir(folder).removeRecursively();
    }
}

TEST(UpdateFileNames, TheAddressOnlyChoosesTheShownNameAndAKnownSuffix) {
    struct Case {
        const char *url;
        const char *saved;
        const char *shown;
    } cases[] = {
        {"https://h.example/setup.exe", "tolvex-update.exe", "setup.exe"},
        {"https://h.example/dl/Setup.EXE?x=1", "tolvex-update.exe", "Setup.EXE"},
        {"https://h.example/dl/setup.exe?name=../../evil.sh", "tolvex-update.exe", "setup.exe"},
        {"https://h.example/a/..%2F..%2Fetc%2Fpasswd", "tolvex-update", "passwd"},
        {"https://h.example/a/%2E%2E", "tolvex-update", ".."},
        {"https://h.example/dl/", "tolvex-update", ""},
        {"https://h.example/x.exe%00.txt", "tolvex-update", nullptr},
        {"https://h.example/TolvexPro.AppImage", "tolvex-update.AppImage", "TolvexPro.AppImage"},
    };
    for (const Case &c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(ConfigsLogic::installerFileName(url), c.saved) << c.url;
        if (c.shown) {
            EXPECT_EQ(ConfigsLogic::shownFileName(url), c.shown) << c.url;
        }
    }
    EXPECT_EQ(ConfigsLogic::signatureUrl(QUrl("https://h.example/dl/setup.exe?build=19")).toString(),
              "https://h.example/dl/setup.exe.sig?build=19");
    EXPECT_EQ(ConfigsLogic::signatureUrl(QUrl("https://h.example/a%2Fb.exe")).toString(QUrl::FullyEncoded),
              "https://h.example/a%2Fb.exe.sig");
}

} // namespace
