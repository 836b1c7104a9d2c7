#include "support/QtTestCase.h"
#include "support/TempHome.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/ErrorLog.h"
#include "core/logic/config/ConfigServiceLogic.h"
#include "core/logic/config/ConfigState.h"
#include "core/storage/BoxStoreHelper.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace tolvex;

// The whole application start-up, with its real stores, on an empty data folder.
class AppStartupTest : public QObject {
    Q_OBJECT

private slots:
    void emptyDataFolderGetsEveryBoxAndTheDefaults() {
        test::TempHome home;
        // No service in tests: a loopback port nothing listens on.
        qputenv("TOLVEX_API_BASE", "http://127.0.0.1:9");

        auto task = runStartup(applicationStartupHooks(qApp));
        QTRY_VERIFY_WITH_TIMEOUT(findWindow() != nullptr, 10000);

        const QDir data(QDir(BoxStoreHelper::storageRoot()).filePath("TolvexPro"));
        const QStringList boxes = {"user",  "configs",     "hosts",    "groups",      "certificates",
                                   "commands", "commandGroups", "notes", "note_groups", "forwards",
                                   "activeStatus", "settings"};
        for (const QString &box : boxes) {
            QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(data.filePath(box.toLower() + ".box")),
                                      qPrintable(box + " in " + data.entryList(QDir::Files).join(",")), 10000);
        }

        auto *config = Registry::find<ConfigServiceLogic>();
        QTRY_COMPARE_WITH_TIMEOUT(config->state->configs.size(), std::size_t(20), 10000);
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

        // Let the detached start-up work (status record, notice, "/download/18") finish.
        QTest::qWait(500);
        QVERIFY2(!QFile::exists(errorLogPath()), qPrintable(readAll(errorLogPath())));
    }

private:
    static MainWindow *findWindow() {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<MainWindow *>(w); m && m->isVisible()) {
                return m;
            }
        }
        return nullptr;
    }
    static QString readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TOLVEX_QTEST_CLASS(AppStartupTest)
#include "AppStartupTest.moc"
