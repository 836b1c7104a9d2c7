#include "support/QtTestCase.h"
#include "support/AppLookGuard.h"
#include "support/OwnerOnlyTree.h"
#include "support/TempHome.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/config/ConfigState.h"
#include "core/model/BoxAdapters.h"
#include "core/model/CertificateModel.h"
#include "core/model/HostModel.h"
#include "core/storage/BoxStore.h"
#include "core/storage/BoxStoreHelper.h"
#include "core/storage/DataFolderClaim.h"
#include "core/storage/CredentialStore.h"
#include "core/storage/SealKeyStore.h"
#include "support/RunTask.h"
#include "support/StoreFixture.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QtTest>

using namespace tolvex;

// The whole application start-up, with its real stores, on an empty data folder.
class AppStartupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppLookGuard> look;

private slots:
    void initTestCase() { look = std::make_unique<test::AppLookGuard>(); }

    // The start-up registered every store: they go with the windows, so the
    // tests after this class start from an empty registry.
    void cleanupTestCase() {
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            windows << w;
        }
        for (const QPointer<QWidget> &w : windows) {
            delete w.data(); // a window may have taken others with it
        }
        test::dropStoresAndBoxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        look.reset();
    }

    // The real program, started twice on one data folder that holds a host
    // with a password and a stored key, with the key file as the sealing key's
    // home (no credential store): both starts show the window and list the host.
    void restartsOnAFilledDataFolderWithTheKeyFile() {
        test::TempHome home;
        const QString data = QDir(home.documents()).filePath("TolvexPro");
        {
            BoxStore store(CredentialStore(CredentialStore::Mode::FileOnly));
            store.setDataFolder(data);
            registerBoxAdapters(store);
            auto host = std::make_shared<HostModel>();
            host->id = "h1";
            host->ipAddress = "10.0.0.1";
            host->groupId = "default";
            host->username = "root";
            host->password = "secret";
            host->name = "first host";
            host->encoding = "utf-8";
            host->certificateId = "c1";
            host->connectionType = 1;
            Box *hosts = test::runTask(store.openBox<HostModel>("hosts"));
            test::runTask(hosts->put(host->id, host));
            auto key = std::make_shared<CertificateModel>();
            key->id = "c1";
            key->name = "key";
            key->privateKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
            key->privateKeyPassword = "phrase";
            Box *keys = test::runTask(store.openBox<CertificateModel>("certificates"));
            test::runTask(keys->put(key->id, key));
        } // closes the boxes and releases their locks

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config"));
        env.insert("XDG_DOCUMENTS_DIR", home.documents());
        env.insert("TOLVEX_KEYSTORE", "file");
        env.insert("TOLVEX_API_BASE", "http://127.0.0.1:9");
        env.insert("TOLVEX_STARTUP_PROBE", "1");
        env.insert("TOLVEX_STARTUP_PROBE_HOSTS", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The process ends with its stores and their pending tasks alive, by
        // design; under the leak checker that would be the exit code.
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
        for (int run = 1; run <= 2; ++run) {
            QProcess app;
            app.setProcessEnvironment(env);
            app.setWorkingDirectory(home.path());
            app.start(QStringLiteral(TOLVEX_APP_BINARY), {});
            QVERIFY2(app.waitForStarted(30000), qPrintable(app.errorString()));
            if (!app.waitForFinished(120000)) {
                app.kill();
                app.waitForFinished(30000);
            }
            const QString out = QString::fromUtf8(app.readAllStandardOutput());
            const QString why =
                QStringLiteral("start %1:\n%2\n%3\n%4")
                    .arg(run)
                    .arg(out, QString::fromUtf8(app.readAllStandardError()), readAll(homeErrorLog(home)));
            QVERIFY2(out.contains("window-shown-epoch-ns"), qPrintable(why));
            QVERIFY2(out.contains("hosts-listed 1 "), qPrintable(why));
            QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(why));
            QVERIFY2(!QFile::exists(homeErrorLog(home)), qPrintable(why));
        }
        // The key file's folder in the configuration folder is the owner's alone too.
        const test::TreeModes config = test::treeModes(QFileInfo(SealKeyStore::keyFilePath()).absolutePath());
        QVERIFY2(config.has("seal.key") && config.open.isEmpty(), qPrintable(config.listing.join('\n')));
    }

    // The first window needs no picture that goes through an image plugin
    // or the desktop's icon theme: the style's standard icons do both the
    // first time, and each plugin is a library to load before the window.
    void theFirstWindowLoadsNoImagePlugin() {
        test::TempHome home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config"));
        env.insert("XDG_DOCUMENTS_DIR", home.documents());
        env.insert("TOLVEX_KEYSTORE", "file");
        env.insert("TOLVEX_API_BASE", "http://127.0.0.1:9");
        env.insert("TOLVEX_STARTUP_PROBE", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        const QString asan = env.value("ASAN_OPTIONS");
        env.insert("ASAN_OPTIONS", asan.isEmpty() ? "detect_leaks=0" : asan + ":detect_leaks=0");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(home.path());
        app.start(QStringLiteral(TOLVEX_APP_BINARY), {});
        QVERIFY2(app.waitForStarted(30000), qPrintable(app.errorString()));
        if (!app.waitForFinished(120000)) {
            app.kill();
            app.waitForFinished(30000);
        }
        const QString out = QString::fromUtf8(app.readAllStandardOutput());
        const QString why = out + QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(why));
        const QStringList lines = out.split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QLatin1String("image-plugins-before-window"));
        });
        QVERIFY2(line != lines.end(), qPrintable(why));
        QCOMPARE(line->mid(QStringLiteral("image-plugins-before-window").size()).trimmed(), QString());
    }

    // A second start on a data folder that a running instance holds: the user
    // is told, the running window is asked forward, and nothing in the folder
    // is touched (no store opens, so no lock errors either).
    void aSecondStartOnAFolderInUseTellsTheUserAndTouchesNothing() {
        test::TempHome home;
        qputenv("TOLVEX_API_BASE", "http://127.0.0.1:9");
        const QString data = QDir(BoxStoreHelper::storageRoot()).filePath("TolvexPro");
        DataFolderClaim running(data);
        QVERIFY(test::runTask(running.claim()) == DataFolderClaim::Outcome::Claimed);
        int raised = 0;
        connect(&running, &DataFolderClaim::raiseRequested, this, [&] { ++raised; });
        for (const char *name : {"hosts.box", "hosts.lock", "configs.box"}) {
            QFile f(QDir(data).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(name);
        }
        const auto before = folderContents(data);

        MyApp *app = test::runTask(runStartup(applicationStartupHooks(qApp)));
        QVERIFY(app == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(raised, 1, 30000);
        auto *notice = qobject_cast<QMessageBox *>(findTopLevel("dataFolderInUse"));
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(data), qPrintable(notice->text()));
        QVERIFY(findWindow() == nullptr);
        QVERIFY(!Registry::isRegistered<ConfigServiceLogic>());
        QCOMPARE(folderContents(data), before);
        QVERIFY2(!QFile::exists(errorLogPath()), qPrintable(readAll(errorLogPath())));
        delete notice;
    }

    void emptyDataFolderGetsEveryBoxAndTheDefaults() {
        test::TempHome home;
        // No service in tests: a loopback port nothing listens on.
        qputenv("TOLVEX_API_BASE", "http://127.0.0.1:9");

        // Built by the start-up itself, so start from none.
        ShortcutSearchService::instance().init({});
        // The data folder is there already, open to others as an earlier
        // version left it: the start closes it.
        const QString dataPath = QDir(BoxStoreHelper::storageRoot()).filePath("TolvexPro");
        QVERIFY(QDir().mkpath(dataPath));
        QVERIFY(QFile::setPermissions(dataPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));

        // The sequence ends once the window is shown: wait for that, not for a
        // time; only the test's own time-out bounds it.
        StartupHooks hooks = applicationStartupHooks(qApp);
        // The shared store keeps the adapters of a store test that ran earlier
        // in this process (a second registration is refused): the same ones.
        hooks.registerBoxAdapters = [real = std::move(hooks.registerBoxAdapters)] {
            if (!BoxStoreHelper::instance().store().adapters()->byTypeId(0)) {
                real();
            }
        };
        MyApp *app = test::runTask(runStartup(std::move(hooks)));
        QVERIFY(app != nullptr);
        QVERIFY(findWindow() != nullptr);
        for (int typeId : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}) {
            QVERIFY2(BoxStoreHelper::instance().store().adapters()->byTypeId(typeId), qPrintable(QString::number(typeId)));
        }

        const QDir data(QDir(BoxStoreHelper::storageRoot()).filePath("TolvexPro"));
        const QStringList boxes = {"user",          "configs", "hosts",       "groups",   "certificates", "commands",
                                   "commandGroups", "notes",   "note_groups", "forwards", "activeStatus", "settings"};
        for (const QString &box : boxes) {
            QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(data.filePath(box.toLower() + ".box")),
                                      qPrintable(box + " in " + data.entryList(QDir::Files).join(",")), kLoadedMs);
        }

        // The shared client is the registry's, and asks the user store who is logged in.
        QVERIFY(Registry::isRegistered<HttpService>());
        QCOMPARE(httpService().sessionUser(), static_cast<SessionUser *>(Registry::find<UserServiceLogic>()));

        auto *config = Registry::find<ConfigServiceLogic>();
        QTRY_COMPARE_WITH_TIMEOUT(config->state->configs.size(), ConfigState::getDefaultConfigs().size(), kLoadedMs);
        QStringList names;
        for (const auto &item : config->state->configs) {
            names << item->name;
        }
        QStringList expected;
        for (const auto &item : ConfigState::getDefaultConfigs()) {
            expected << item->name;
        }
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);

        // The work deferred past the first frame still ran: the hint index is built.
        QTRY_VERIFY_WITH_TIMEOUT(app->hasRunStartWork(), kLoadedMs);
        QVERIFY(!ShortcutSearchService::instance().search(QStringLiteral("l")).isEmpty());

        // The detached start-up work (status record, notice, "/download/18")
        // has ended, and with it any error it would log.
        QTRY_COMPARE_WITH_TIMEOUT(startupWorkRunning(), 0, kLoadedMs);
        QVERIFY2(!QFile::exists(errorLogPath()), qPrintable(readAll(errorLogPath())));

        // What the start left is its owner's alone: every folder 0700, every file 0600.
        for (const QString &folder : {data.path(), QFileInfo(SealKeyStore::keyFilePath()).absolutePath()}) {
            const test::TreeModes modes = test::treeModes(folder);
            QVERIFY2(modes.open.isEmpty(), qPrintable(folder + ":\n" + modes.listing.join('\n')));
        }
        const test::TreeModes modes = test::treeModes(data.path());
        for (const char *name : {"/", "hosts.box", "hosts.lock", "configs.box", "tolvexpro.instance"}) {
            QVERIFY2(modes.has(name), qPrintable(modes.listing.join('\n')));
        }

        // A later start on this folder brings the running window forward.
        MainWindow *window = findWindow();
        window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), 30000);
        DataFolderClaim later(data.path());
        QVERIFY(test::runTask(later.claim()) == DataFolderClaim::Outcome::InUse);
        QVERIFY(later.holderReached());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized() && window->isVisible(), 30000);
    }

private:
    // What a busy two-core machine needs for the stores' first writes.
    static constexpr int kLoadedMs = 60000;

    static MainWindow *findWindow() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<MainWindow *>(w); m && m->isVisible()) {
                return m;
            }
        }
        return nullptr;
    }
    static QWidget *findTopLevel(const QString &name) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name) {
                return w;
            }
        }
        return nullptr;
    }
    static QMap<QString, QByteArray> folderContents(const QString &folder) {
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(QDir(folder).filePath(name));
            out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
        return out;
    }
    static QString homeErrorLog(const test::TempHome &home) {
        return QDir(home.documents()).filePath("TolvexPro/error_logs.log");
    }
    static QString readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TOLVEX_QTEST_CLASS(AppStartupTest)
#include "AppStartupTest.moc"
