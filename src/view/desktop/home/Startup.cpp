#include "view/desktop/home/Startup.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/TermTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "core/common/util/StartupTrace.h"
#include "core/logic/pages/index/IndexLogic.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/home/MyApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <QPointer>

namespace tolvex {

namespace {

// The image-format plugins mapped into the process: each is a library to
// load and relocate, which the first window should not need.
QStringList loadedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype at = line.indexOf("/imageformats/");
        if (at >= 0) {
            const QString name = QString::fromLocal8Bit(line.mid(at + 14));
            if (!found.contains(name)) {
                found << name;
            }
        }
    }
    return found;
}

std::int64_t epochNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// With TOLVEX_STARTUP_PROBE set, the process prints the wall-clock time at
// which the window was first exposed, then how many rows the hosts table
// lists once it holds TOLVEX_STARTUP_PROBE_HOSTS rows (0 unless set), and
// quits: 0 when that many were listed, 1 when they were not within a minute.
// It also names the image-format plugins loaded by the time the window shows.
// A start that shows its window but cannot read the hosts is no start.
class ShownProbe : public QObject {
public:
    explicit ShownProbe(QWidget *window)
        : QObject(window), _window(window), _expected(qEnvironmentVariableIntValue("TOLVEX_STARTUP_PROBE_HOSTS")) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *w = qobject_cast<QWindow *>(watched);
        if (event->type() == QEvent::Expose && w && w->isExposed()) {
            startupMark("exposed");
            // The expose is handled (the first frame painted) after this filter.
            QTimer::singleShot(0, this, [] { startupMark("first-frame"); });
            std::printf("window-shown-epoch-ns %lld\n", static_cast<long long>(epochNs()));
            std::printf("image-plugins-before-window %s\n", qPrintable(loadedImagePlugins().join(QLatin1Char(','))));
            std::fflush(stdout);
            w->removeEventFilter(this);
            _deadline.start();
            // The table fills when the hosts box has opened, some turns later.
            auto *poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this, poll] {
                const int listed = listedHosts();
                const bool done = listed >= _expected;
                if (done || _deadline.hasExpired(60000)) {
                    poll->stop();
                    std::printf("hosts-listed %d epoch-ns %lld\n", listed, static_cast<long long>(epochNs()));
                    std::fflush(stdout);
                    QTimer::singleShot(0, qApp, [done] { QCoreApplication::exit(done ? 0 : 1); });
                }
            });
            poll->start(2);
        }
        return false;
    }

private:
    int listedHosts() const {
        auto *table = _window->findChild<QWidget *>(QStringLiteral("HostsTable"));
        auto *view = table ? table->findChild<QAbstractItemView *>() : nullptr;
        return view && view->model() ? view->model()->rowCount() : 0;
    }

    QWidget *_window;
    int _expected;
    QElapsedTimer _deadline;
};

} // namespace

QCoro::Task<MyApp *> runStartup(StartupHooks hooks) {
    if (hooks.initBoxStore) {
        co_await hooks.initBoxStore();
    }
    startupMark("box-store");
    if (hooks.claimDataFolder && !co_await hooks.claimDataFolder()) {
        co_return nullptr;
    }
    startupMark("claimed");
    // The adapters go in before the stores: a box whose sealing key is at
    // hand opens at once and hands its disk worker the table as it is then.
    if (hooks.registerBoxAdapters) {
        hooks.registerBoxAdapters();
    }
    if (hooks.createServiceClient) {
        hooks.createServiceClient();
    }
    Registry::put<MenuLogic>();
    Registry::put<IndexLogic>();
    startupMark("stores");

    if (hooks.registerConfigService) {
        hooks.registerConfigService();
    }
    if (hooks.homeServices) {
        if (auto services = hooks.homeServices()) {
            Registry::put<HomeServices>(std::move(services));
        }
    }
    HomeServices &services = HomeServices::current();
    Registry::put<ThemeColorController>();
    startupMark("theme-controller");

    co_await TermTheme::initTheme([&services](const QString &name) { return services.loadSetting(name); });
    startupMark("theme");

    if (hooks.registerActiveStatusService) {
        hooks.registerActiveStatusService();
    }
    RoutePages pages = hooks.routePages ? hooks.routePages() : RoutePages();
    startupMark("pages-registered");

    auto *window = new MainWindow;
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    window->centre();
    auto *app = new MyApp(window, std::move(pages),
                          MyApp::Hooks{std::move(hooks.buildHintIndex), std::move(hooks.sendStartupRequest)});
    startupMark("root-view");
    // Widgets must go before the application object does.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [root = QPointer<MyApp>(app)] { delete root.data(); });
    if (qEnvironmentVariableIsSet("TOLVEX_STARTUP_PROBE")) {
        window->winId(); // creates the native window to watch
        window->windowHandle()->installEventFilter(new ShownProbe(window));
    }
    window->show();
    window->raise();
    window->activateWindow();
    startupMark("shown");
    co_return app;
}

} // namespace tolvex
