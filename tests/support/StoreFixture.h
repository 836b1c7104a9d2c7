#pragma once

#include "core/common/registry/Registry.h"
#include "core/common/util/Toast.h"
#include "core/http/HttpService.h"
#include "core/logic/stores/active_status/ActiveStatusServiceLogic.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/pages/command/CommandViewState.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "core/logic/stores/highlight/HighlightServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStoreHelper.h"
#include "core/storage/SecretSealer.h"
#include "support/FakeService.h"
#include "support/RunTask.h"
#include "support/TempHome.h"
#include "support/ToastRecorder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tolvex::test {

inline const QStringList &allBoxNames() {
    static const QStringList names{"hosts",         "groups",   "certificates", "user",       "commands",
                                   "commandGroups", "configs",  "activeStatus", "highlights", "notes",
                                   "note_groups",   "forwards", "settings"};
    return names;
}

// Closes every box left open on the shared store, so the next test's stores
// open theirs from their own data folder, not a folder already gone.
inline void closeOpenBoxes() {
    // A box still opening would land after the closing, in the folder it began in.
    const bool settled = QTest::qWaitFor(
        [] {
            return std::none_of(allBoxNames().begin(), allBoxNames().end(),
                                [](const QString &name) { return BoxStore::instance().isBoxOpening(name); });
        },
        60000);
    if (!settled) {
        ADD_FAILURE() << "a box was still opening after a minute";
    }
    for (const QString &name : allBoxNames()) {
        if (BoxStore::instance().isBoxOpen(name)) {
            runTask(BoxStore::instance().box(name)->close());
        }
    }
}

// What a test that ran the application's own start-up leaves behind: the
// stores go, then their boxes; closing runs the loop, where work left by the
// windows may register a store again, which goes too.
inline void dropStoresAndBoxes() {
    Registry::instance().clear();
    closeOpenBoxes();
    Registry::instance().clear();
}

// Counts the change signals of one observable.
struct Notifications {
    explicit Notifications(const ObservableBase &o) {
        connection = QObject::connect(&o, &ObservableBase::changed, [this] { ++count; });
    }
    ~Notifications() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

// A fresh data folder in a temporary home, the application's start-up
// registrations against a local fake service, and a restart that closes every
// box and builds the stores anew. Uploads are counted, not sent.
class StoreFixture : public ::testing::Test {
public:
    template <class T>
    static T *find() {
        return Registry::find<T>();
    }

protected:
    void SetUp() override {
        static const bool prepared = [] {
            // The application's start-up, run by an earlier test, may have registered them.
            if (!BoxStore::instance().adapters()->byTypeId(0)) {
                registerBoxAdapters(BoxStore::instance());
            }
            BoxStore::instance().setSealer(std::make_shared<SecretSealer>(SecretSealer::generateKey()));
            return true;
        }();
        (void)prepared;
        // A test without a data folder of its own may have left boxes open in
        // another test's folder; they would take this test's writes.
        closeOpenBoxes();
        home = std::make_unique<TempHome>();
        BoxStoreHelper::instance().initBoxStore();
        ASSERT_TRUE(fake.start());
        fake.answer("/user", FakeAnswer::envelope(nullptr, false));
        start();
    }

    void TearDown() override {
        stop();
        home.reset();
    }

    // What start-up does with the stores.
    void start() {
        registerStores();
        settle();
    }

    // The start-up registrations alone: each store starts its own load.
    void registerStores() {
        Registry::instance().clear();
        ToastRecorder::install([this](const ToastMessage &t) { toasts.push_back(t); });
        // First, so the stores that find it (the service client's among them)
        // merge with the table of this fixture.
        Registry::put<ConfigServiceLogic>(earlierConfigDefaults);
        // As start-up wires it, with a stand-in user when a test signs one in.
        service = Registry::put<HttpService>(
            [this]() -> SessionUser * { return signedIn ? signedIn : registeredSessionUser(); },
            BoxStore::instance().credentials());
        ASSERT_TRUE(service->setBaseUrl(fake.baseUrl()));
        service->setCloudSync({
            []() -> QCoro::Task<> { co_return; },
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("pw"); },
            [this](QString) -> QCoro::Task<bool> {
                ++uploads;
                co_return true;
            },
            {}, // "sync_time" as the settings store has it
        });
        Registry::put<ActiveStatusServiceLogic>();
        Registry::put<HighlightServiceLogic>();
        registerControllers();
    }

    // A fixture registers here the controllers it builds with fakes, so a
    // restart builds them with the same fakes.
    virtual void registerControllers() {}

    // Waits for every store's load and every queued write.
    void settle() {
        runTask(Registry::find<UserServiceLogic>()->load());
        runTask(Registry::find<ConfigServiceLogic>()->load());
        runTask(Registry::find<HostServiceLogic>()->load());
        runTask(Registry::find<GroupServiceLogic>()->load());
        runTask(Registry::find<CertificateServiceLogic>()->load());
        runTask(Registry::find<CommandServiceLogic>()->load());
        runTask(Registry::find<NotesServiceLogic>()->load());
        runTask(Registry::find<NoteGroupsServiceLogic>()->load());
        runTask(Registry::find<ForwardServiceLogic>()->load());
        runTask(Registry::find<ActiveStatusServiceLogic>()->load());
        runTask(Registry::find<HighlightServiceLogic>()->load());
        flushBoxes();
        QCoreApplication::processEvents();
    }

    static void flushBoxes() {
        for (const QString &name : allBoxNames()) {
            if (BoxStore::instance().isBoxOpen(name)) {
                runTask(BoxStore::instance().box(name)->flush());
            }
        }
    }

    void stop() {
        flushBoxes();
        QCoreApplication::processEvents();
        Registry::instance().clear();
        service = nullptr;
        closeOpenBoxes();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Closes every box and starts again from the files.
    void restart() {
        stop();
        start();
    }

    // Puts values straight into a box while the application is stopped.
    template <class T>
    void seed(const QString &boxName, std::vector<std::pair<QString, std::shared_ptr<T>>> records) {
        Box *box = runTask(BoxStoreHelper::instance().openBox<T>(boxName));
        for (auto &[key, record] : records) {
            runTask(box->put(key, record));
        }
        runTask(box->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets detached work (an upload) run to its end.
    static void drain() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<TempHome> home;
    FakeService fake;
    HttpService *service = nullptr; // the registry's
    // The user the client sees instead of the user store, while set.
    SessionUser *signedIn = nullptr;
    std::vector<ToastMessage> toasts;
    int uploads = 0;
    // What the settings store takes for earlier releases' defaults; a test
    // changes it before a start.
    ConfigState::EarlierDefaults earlierConfigDefaults = ConfigState::builtInEarlierDefaults();
};

// Records as the pages build them.
inline std::shared_ptr<HostModel> makeHost(const QString &id, const QString &name = "web",
                                           const QString &ip = "10.0.0.1", const QString &group = "default",
                                           std::optional<std::int64_t> order = std::nullopt) {
    auto h = std::make_shared<HostModel>();
    h->id = id;
    h->name = name;
    h->ipAddress = ip;
    h->groupId = group;
    h->username = "root";
    h->password = QStringLiteral("secret");
    h->encoding = "utf-8";
    h->order = order;
    return h;
}

inline std::shared_ptr<GroupModel> makeGroup(const QString &id, const QString &name = "g") {
    auto g = std::make_shared<GroupModel>();
    g->id = id;
    g->name = name;
    g->color = "FF2B64F6";
    return g;
}

inline std::shared_ptr<CertificateModel> makeCertificate(const QString &id) {
    auto c = std::make_shared<CertificateModel>();
    c->id = id;
    c->name = "key";
    c->privateKey = "-----BEGIN OPENSSH PRIVATE KEY-----";
    c->length = c->privateKey.size();
    return c;
}

inline std::shared_ptr<CommandModel> makeCommand(const QString &id, const QString &group = "0") {
    auto c = std::make_shared<CommandModel>();
    c->id = id;
    c->name = "list";
    c->code = "ls -la";
    c->groupId = group;
    c->createTime = "2026-01-01 10:00:00";
    return c;
}

inline std::shared_ptr<CommandGroupModel> makeCommandGroup(const QString &id) {
    auto g = std::make_shared<CommandGroupModel>();
    g->id = id;
    g->name = "ops";
    g->createTime = "2026-01-01 10:00:00";
    return g;
}

inline std::shared_ptr<NoteModel> makeNote(const QString &id, const QString &title = "t", std::int64_t minute = 0,
                                           const QString &group = "") {
    auto n = std::make_shared<NoteModel>();
    n->id = id;
    n->title = title;
    n->plainText = title + " body";
    n->groupId = group;
    n->createdAt = DateTime::fromMillis(1'700'000'000'000, false);
    n->updatedAt = DateTime::fromMillis(1'700'000'000'000 + minute * 60'000, false);
    return n;
}

inline std::shared_ptr<NoteGroupModel> makeNoteGroup(const QString &id) {
    auto g = std::make_shared<NoteGroupModel>();
    g->id = id;
    g->name = "work";
    g->createdAt = DateTime::fromMillis(1'700'000'000'000, false);
    g->updatedAt = g->createdAt;
    return g;
}

inline std::shared_ptr<ForwardModel> makeForward(const QString &uuid, const QString &host = "h1") {
    auto f = std::make_shared<ForwardModel>();
    f->uuid = uuid;
    f->name = "db";
    f->hostUUID = host;
    f->type = "0";
    f->localIP = "127.0.0.1";
    f->localPort = "15432";
    f->remoteHost = "127.0.0.1";
    f->remotePort = "5432";
    return f;
}

inline std::shared_ptr<HighlightModel> makeHighlight(const QString &id) {
    auto h = std::make_shared<HighlightModel>();
    h->id = id;
    h->name = "error";
    h->regex = "error";
    h->color = "#FF0000";
    h->createdAt = DateTime::now();
    return h;
}

inline std::shared_ptr<UserModel> makeUser(const QString &id, const QString &token = "tok") {
    auto u = std::make_shared<UserModel>();
    u->id = id;
    u->name = QStringLiteral("alice");
    u->token = token;
    return u;
}

} // namespace tolvex::test
