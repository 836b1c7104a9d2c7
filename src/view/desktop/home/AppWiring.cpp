/*
 * Ties the home window and the start-up steps to the real stores, the service client and the
 * pages. applicationStartupHooks returns closures that pass their results on through the registry
 * and the singletons rather than to one another. StoreHomeServices then answers the window's
 * questions from the registered controllers and turns their changes into signals. Detached steps
 * count themselves in gStartupWork, and the feature version read by one of them is kept in memory
 * for the carousel.
 */
#include "view/desktop/home/AppWiring.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/HttpService.h"
#include "core/http/NoticeApi.h"
#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "core/logic/pages/command_hint/ShortcutCommands.h"
#include "core/logic/pages/command_hint/ShortcutSearchService.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStoreHelper.h"
#include "core/storage/DataFolderClaim.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/NewFeaturesCarousel.h"
#include "view/common/widget/ToastHost.h"
#include "view/desktop/command_market/CommandMarketWiring.h"
#include "view/desktop/home/MainWindow.h"
#include "view/desktop/index/RoutePages.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/desktop/login/LoginWiring.h"
#include "view/desktop/user/UserInfo.h"
#include "view/desktop/setting/SettingsWiring.h"
#include "view/desktop/note/NotesWiring.h"
#include "view/desktop/term/TermWiring.h"

#include "view/desktop/hosts/widget/SyncDialogs.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace tolvex {

namespace {

// An empty stored value becomes an invalid QVariant inside a filled optional, so callers can tell
// it from the nullopt that loadSetting returns when there is no item.
std::optional<QVariant> toVariant(const ConfigValue &value) {
    return std::visit(
        [](const auto &v) -> std::optional<QVariant> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return QVariant();
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                // std::int64_t is long on some platforms, and QVariant has no constructor for
                // long; the cast picks the qlonglong one.
                return QVariant(static_cast<qlonglong>(v));
            } else {
                return QVariant(v);
            }
        },
        value);
}

int gStartupWork = 0;

// Held by a piece of the start-up's detached work for as long as it runs.
struct StartupWork {
    StartupWork() { ++gStartupWork; }
    ~StartupWork() { --gStartupWork; }
    // A copy would not count up but its destructor would count down, leaving the counter too low.
    StartupWork(const StartupWork &) = delete;
    StartupWork &operator=(const StartupWork &) = delete;
};

// The carousel asks synchronously; the version is read once at start and kept.
std::optional<QString> &shownFeatureVersion() {
    // Empty until the detached read in registerActiveStatusService has finished.
    static std::optional<QString> version;
    return version;
}

NewFeaturesCarousel::VersionStore featureVersions() {
    return {[] { return shownFeatureVersion(); },
            [] {
                // Memory is set first, so the next synchronous question gets the new version
                // without waiting for the detached put.
                shownFeatureVersion() = QString::fromLatin1(NewFeaturesCarousel::kVersion);
                startDetached(BoxStoreHelper::instance().put());
            }};
}

void bringWindowForward() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(w)) {
            // show() alone would leave a minimised window minimised, hence showNormal() first.
            if (window->isMinimized()) {
                window->showNormal();
            }
            window->show();
            window->raise();
            window->activateWindow();
        }
    }
}

// The data folder belongs to a running instance: say so, then quit once read.
void tellDataFolderInUse(const QString &folder, bool otherWindowRaised) {
    const QString text =
        otherWindowRaised
            ? QStringLiteral("数据文件夹 %1 正被另一个已打开的 TolvexPro 使用，已切换到那个窗口。").arg(folder)
            : QStringLiteral("数据文件夹 %1 正被另一个 TolvexPro 使用。请先关闭它，再启动 TolvexPro。").arg(folder);
    qDebug().noquote() << "The data folder" << folder << "is in use by another process; quitting.";
    // Has no parent and is opened with show(), so this function returns at once and the box
    // deletes itself when closed.
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("TolvexPro"), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("dataFolderInUse"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The zero timer moves exit() to a later turn of the event loop, after the box has finished
    // handling its own closing.
    QObject::connect(box, &QMessageBox::finished, qApp,
                     [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); });
    box->show();
}

} // namespace

// Subscribes to the controllers registered at this moment. One that is missing is skipped for
// good, so a controller must be in the registry before this object is built if its changes are to
// be signalled.
StoreHomeServices::StoreHomeServices() {
    if (auto *status = Registry::tryFind<ActiveStatusServiceLogic>()) {
        status->state->activeStatus.watch(this, [this] { emit statusChanged(); });
    }
    if (auto *user = Registry::tryFind<UserServiceLogic>()) {
        user->state->user.watch(this, [this] { emit userChanged(); });
    }
    if (auto *term = Registry::tryFind<TermLogic>()) {
        term->state.terms.watch(this, [this] { emit sessionsChanged(); });
        // Both lists are watched because hasSessions() counts a session in either of them.
        term->state.splitTerms.watch(this, [this] { emit sessionsChanged(); });
    }
}

QCoro::Task<std::optional<QVariant>> StoreHomeServices::loadSetting(const QString &name) {
    auto *config = Registry::put<ConfigServiceLogic>();
    const auto item = co_await config->loadConfig(name);
    if (!item) {
        co_return std::nullopt;
    }
    co_return toVariant(item->value);
}

QCoro::Task<std::optional<QVariantMap>> StoreHomeServices::latestNotice() {
    // Lives in the coroutine's frame, so the request counts as running across the await and until
    // the coroutine ends, by exception too.
    const StartupWork running;
    auto reply = co_await NoticeApi::getNew();
    co_return std::move(reply.data);
}

std::optional<QString> StoreHomeServices::noticeRead() const {
    auto *status = Registry::tryFind<ActiveStatusServiceLogic>();
    // A service not yet registered and a record not yet present give the same answer, nullopt.
    if (!status || !status->state->activeStatus.value()) {
        return std::nullopt;
    }
    return status->state->activeStatus.value()->noticeRead;
}

void StoreHomeServices::dismissNotice(const QString &id) {
    if (auto *status = Registry::tryFind<ActiveStatusServiceLogic>()) {
        startDetached(status->noticeRead(id));
    }
}

std::optional<QString> StoreHomeServices::userName() const {
    auto *user = Registry::tryFind<UserServiceLogic>();
    if (!user || !user->state->user.value()) {
        return std::nullopt;
    }
    return user->state->user.value()->name;
}

bool StoreHomeServices::hasSessions() const {
    auto *term = Registry::tryFind<TermLogic>();
    // A missing terminal controller counts as no sessions.
    return term && (!term->state.terms.empty() || !term->state.splitTerms.empty());
}

QCoro::Task<> StoreHomeServices::autoSync() { co_await httpService().autoSync(); }

void StoreHomeServices::openUserInfo() { UserInfo::open(); }

int startupWorkRunning() { return gStartupWork; }

// The order of the steps matters: claimDataFolder and registerBoxAdapters go through
// BoxStoreHelper's store, so initBoxStore comes before them. The owner is captured by the closures
// that need a parent or a context object.
StartupHooks applicationStartupHooks(QObject *owner) {
    StartupHooks hooks;
    hooks.initBoxStore = []() -> QCoro::Task<> {
        BoxStoreHelper::instance().initBoxStore();
        // The work above is synchronous; co_return makes the lambda a coroutine, as its return
        // type requires.
        co_return;
    };
    hooks.claimDataFolder = [owner]() -> QCoro::Task<bool> {
        // Lives until the process ends, holding the folder for it.
        auto *claim = new DataFolderClaim(BoxStoreHelper::instance().store().dataFolder(), owner);
        // True is returned for Claimed and also for Failed, so a folder that cannot be claimed
        // does not stop the start. InUse alone leaves the switch, shows the message and returns
        // false.
        switch (co_await claim->claim()) {
        case DataFolderClaim::Outcome::Claimed:
            // The claim is sender and context at once, so the connection ends with it.
            QObject::connect(claim, &DataFolderClaim::raiseRequested, claim, [] { bringWindowForward(); });
            co_return true;
        case DataFolderClaim::Outcome::Failed:
            // The boxes meet the same trouble and report it themselves.
            qDebug().noquote() << "Cannot claim the data folder:" << claim->error();
            co_return true;
        case DataFolderClaim::Outcome::InUse: break;
        }
        // Folder and holder are read from the claim before it is deleted.
        tellDataFolderInUse(claim->folder(), claim->holderReached());
        delete claim;
        co_return false;
    };
    hooks.createServiceClient = [owner] {
        ToastHost::install();
        // The registry holds it for the whole run; its constructor registers the stores.
        ScopeGuard noScope(Registry::kNoScope);
        const QPointer<HttpService> client =
            Registry::put<HttpService>(&registeredSessionUser, BoxStore::instance().credentials());
        // Its network client goes with the event loop, not after the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, owner, [client] {
            // The pointer is null if the client is already gone, and the comparison leaves alone a
            // different client registered since.
            if (client && Registry::tryFind<HttpService>() == client) {
                Registry::remove<HttpService>();
            }
        });
    };
    hooks.registerBoxAdapters = [] { registerBoxAdapters(BoxStoreHelper::instance().store()); };
    hooks.registerConfigService = [] { Registry::put<ConfigServiceLogic>(); };
    hooks.homeServices = []() -> std::unique_ptr<HomeServices> {
        // The terminal page's controller lives for the whole run.
        ScopeGuard noScope(Registry::kNoScope);
        Registry::put<TermLogic>(termDependencies(featureVersions()));
        // TermLogic has to be in the registry by now, because the constructor looks it up once to
        // watch its sessions.
        return std::make_unique<StoreHomeServices>();
    };
    hooks.registerActiveStatusService = [] {
        ScopeGuard noScope(Registry::kNoScope);
        Registry::put<ActiveStatusServiceLogic>();
        // The closure object dies at the end of this statement while its coroutine may still be
        // suspended. It must therefore capture nothing: a captured value would be read after its
        // end.
        startDetached([]() -> QCoro::Task<> {
            const StartupWork running;
            shownFeatureVersion() = co_await BoxStoreHelper::instance().get();
        }());
        CloudPromptsView::install(httpService());
    };
    hooks.routePages = [] {
        RoutePages pages;
        registerHostsPages(pages);
        registerTermPages(pages);
        registerCommandMarketPage(pages);
        registerAccountPages(pages);
        registerSettingsPages(pages);
        registerNotesPages(pages);
        return pages;
    };
    hooks.buildHintIndex = [] { ShortcutSearchService::instance().init(ShortcutCommands::defaultShortcutCommands()); };
    hooks.sendStartupRequest = [] {
        startDetached([]() -> QCoro::Task<> {
            const StartupWork running;
            // The three callbacks are empty, so neither the reply nor a failure changes anything
            // here; the guard above still counts the request until it ends.
            co_await httpService().get(QStringLiteral("/download/18"), {},
                                       {[](const Json &) {}, [](const HttpFailure &) {}, [] {}});
        }());
    };
    return hooks;
}

} // namespace tolvex
