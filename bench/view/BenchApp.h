#pragma once

// What the benches that start the real application share: a temporary home,
// the start-up, waiting on the event loop, and loopback SSH hosts.
#include "core/model/HostModel.h"
#include "support/SshdFixture.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/desktop/home/AppWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"
#include "view/desktop/home/Startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace tolvex::bench {

inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitFor(const std::function<bool()> &done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// HOME, the configuration and the documents folder in a folder of its own;
// offscreen unless QT_QPA_PLATFORM says otherwise. Made before the application.
class BenchHome {
public:
    BenchHome() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        qputenv("HOME", _dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(_dir.path()).filePath(".config").toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", QDir(_dir.path()).filePath("Documents").toUtf8());
        QDir().mkpath(QDir(_dir.path()).filePath("Documents"));
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
};

// The application as a user starts it; its window, or null when it did not come up.
inline MainWindow *startApplication(QApplication &app) {
    QApplication::setApplicationName(QStringLiteral("TolvexPro"));
    MyApp *started = nullptr;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        started = co_await runStartup(applicationStartupHooks(&app));
        done = true;
    };
    auto task = run();
    if (!waitFor([&] { return done; }) || !started) {
        return nullptr;
    }
    return started->window();
}

// Each new session view offers the new-features dialog again until its box is
// ticked; a user closes it before leaving the window alone.
inline void closeNewFeatures(QWidget *window) {
    for (NewFeaturesCarousel *features : window->findChildren<NewFeaturesCarousel *>()) {
        features->reject();
    }
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window);
}

// A host of the test user on the fixture's sshd, by password.
inline std::shared_ptr<HostModel> loopbackHost(const test::SshdFixture &sshd, const QString &id) {
    auto h = std::make_shared<HostModel>();
    h->id = id;
    h->name = id;
    h->ipAddress = QStringLiteral("127.0.0.1");
    h->port = sshd.port();
    h->username = test::SshdFixture::user();
    h->password = test::SshdFixture::password();
    h->encoding = QStringLiteral("utf-8");
    return h;
}

} // namespace tolvex::bench
