// The backup flows end to end: the real stores over temporary data folders,
// the real cipher, and the fake service keeping what it receives.
#include "core/common/util/ErrorLog.h"
#include "core/common/util/SyncEncryption.h"
#include "core/backup/CloudPrompts.h"
#include "core/backup/SyncPassword.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/http/HttpTransport.h"
#include "core/model/SynV2.h"
#include "core/storage/CredentialStore.h"
#include "core/storage/BoxStore.h"
#include "support/FakeBackups.h"
#include "support/StoreFixture.h"

#include <QFileInfo>

#include <algorithm>

namespace tolvex::test {
namespace {

// The dialogs answered from a script.
struct ScriptedPrompts : CloudPrompts {
    std::pair<QString, QString> entries{"pw", "pw"};
    int notices = 0;
    int asks = 0;
    QStringList snackbars;

    QCoro::Task<> showSyncPasswordNotice() override {
        ++notices;
        co_return;
    }
    QCoro::Task<std::pair<QString, QString>> askSyncPassword() override {
        ++asks;
        co_return entries;
    }
    void showSnackbar(const QString &title, const QString &text) override { snackbars << title + "/" + text; }
};

// Collects every debug message while it lives.
struct MessageLog {
    MessageLog() {
        _previous = qInstallMessageHandler(&MessageLog::handle);
        current() = this;
    }
    ~MessageLog() {
        qInstallMessageHandler(_previous);
        current() = nullptr;
    }
    static MessageLog *&current() {
        static MessageLog *log = nullptr;
        return log;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) {
        if (current()) {
            current()->lines << text;
        }
    }
    QStringList lines;
    QtMessageHandler _previous = nullptr;
};

template <class Records>
Json sortedJson(Records records) {
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
        if constexpr (requires { a->uuid; }) {
            return a->uuid < b->uuid;
        } else {
            return a->id < b->id;
        }
    });
    Json out = Json::array();
    for (const auto &r : records) {
        out.push_back(r->toJson());
    }
    return out;
}

class CloudBackupTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        backups = std::make_unique<FakeBackups>(fake);
        useRealFlows();
    }
    void TearDown() override {
        service->setCloudPrompts(nullptr);
        StoreFixture::TearDown();
        backups.reset();
    }

    // The real password check, upload and restore, with a logged-in user.
    void useRealFlows() {
        service->setCloudSync({});
        service->setCloudPrompts(&prompts);
        fake.answer("/user", FakeAnswer::envelope(Json{{"id", "u-1"},
                                                       {"name", "alice"},
                                                       {"email", "a@example.com"},
                                                       {"createAt", "2024-01-01T00:00:00.000"},
                                                       {"token", "tok"},
                                                       {"status", 1}}));
        runTask(find<UserServiceLogic>()->addUser(makeUser("u-1")));
    }

    // Another machine: a fresh home with its own data folder and credential files.
    void moveToFreshMachine() {
        stop();
        home.reset();
        home = std::make_unique<TempHome>();
        BoxStoreHelper::instance().initBoxStore();
        start();
        useRealFlows();
        prompts = ScriptedPrompts{};
    }

    // Every stored record of the eight kinds, read from the stores by id.
    Json everything() const {
        Json j = Json::object();
        j["hosts"] = sortedJson(find<HostServiceLogic>()->state->hosts.items());
        j["commands"] = sortedJson(find<CommandServiceLogic>()->allCommands());
        j["certificates"] = sortedJson(find<CertificateServiceLogic>()->state->certificates.items());
        j["groups"] = sortedJson(find<GroupServiceLogic>()->state->groups.items());
        j["commandGroups"] = sortedJson(find<CommandServiceLogic>()->state->commandGroups.items());
        j["notes"] = sortedJson(find<NotesServiceLogic>()->allNotes());
        j["noteGroups"] = sortedJson(find<NoteGroupsServiceLogic>()->state->noteGroups.items());
        j["forwards"] = sortedJson(find<ForwardServiceLogic>()->state->forwards.items());
        return j;
    }

    // Records of every kind, with the command panel in one group and the notes page searching.
    void fillWorkspace() {
        auto g1 = makeGroup("g1", QStringLiteral("生产"));
        runTask(find<GroupServiceLogic>()->addGroup(g1));
        runTask(find<GroupServiceLogic>()->addGroup(makeGroup("g2", "test")));
        auto key = makeCertificate("k1");
        key->privateKeyPassword = QStringLiteral("key pass");
        runTask(find<CertificateServiceLogic>()->addCertificate(key));
        auto h1 = makeHost("h1", QStringLiteral("网关"), "10.0.0.1", "g1");
        h1->password = QStringLiteral("p@ss 密码");
        runTask(find<HostServiceLogic>()->addHost(h1));
        auto h2 = makeHost("h2", "db", "10.0.0.2", "g2");
        h2->password.reset();
        h2->connectionType = 1;
        h2->certificateId = QStringLiteral("k1");
        h2->jumpHostIds = QStringList{"h1"};
        h2->remark = QStringLiteral("主库");
        runTask(find<HostServiceLogic>()->addHost(h2));
        auto *commands = find<CommandServiceLogic>();
        runTask(commands->addCommandGroup(makeCommandGroup("cg1")));
        runTask(commands->addCommandGroup(makeCommandGroup("cg2")));
        runTask(commands->addCommand(makeCommand("c1", "cg1")));
        auto c2 = makeCommand("c2", "cg2");
        c2->code = "tail -f {{file}}";
        runTask(commands->addCommand(c2));
        runTask(commands->addCommand(makeCommand("c3", "cg2")));
        auto *notes = find<NotesServiceLogic>();
        runTask(find<NoteGroupsServiceLogic>()->addGroup(makeNoteGroup("ng1")));
        auto rich = makeNote("n1", QStringLiteral("日志"), 1);
        rich->content = R"([{"insert":"第一行\n"}])";
        runTask(notes->addNote(rich));
        auto md = makeNote("n2", "readme", 2, "ng1");
        md->type = 1;
        md->content = "# Title\n- item";
        runTask(notes->addNote(md));
        runTask(find<ForwardServiceLogic>()->addForward(makeForward("f1", "h1")));
        runTask(commands->fetchCommandByGroupId("cg1"));
        runTask(notes->fetchNotesByKeyword(QStringLiteral("日志")));
        ASSERT_EQ(commands->state->commands.size(), 1u);
        ASSERT_EQ(notes->state->notes.size(), 1u);
    }

    QStringList toastPairs() const {
        QStringList out;
        for (const auto &t : toasts) {
            out << t.title + "/" + t.text;
        }
        return out;
    }

    QString settingValue(const QString &name) {
        auto item = runTask(find<ConfigServiceLogic>()->loadConfig(name));
        const QString *v = item ? std::get_if<QString>(&item->value) : nullptr;
        return v ? *v : QStringLiteral("<none>");
    }

    // Changes start an upload from now on when it is 2.
    void setSyncTime(std::int64_t value) {
        runTask(find<ConfigServiceLogic>()->updateConfig(QStringLiteral("sync_time"), value));
        ASSERT_EQ(find<ConfigServiceLogic>()->syncTime(), value);
    }

    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 60000); }

    ScriptedPrompts prompts;
    std::unique_ptr<FakeBackups> backups;
};

TEST_F(CloudBackupTest, RoundTripBetweenTwoFreshDataFolders) {
    fillWorkspace();
    const Json original = everything();

    runTask(service->autoSync());
    ASSERT_EQ(backups->stored.size(), 1);
    EXPECT_EQ(prompts.notices, 1);
    EXPECT_EQ(prompts.asks, 1);
    EXPECT_EQ(toastPairs(), (QStringList{"同步中/数据同步中，请稍等", "同步完成/全部数据已同步完成"}));
    const QString first = backups->stored[0].content;
    EXPECT_TRUE(first.startsWith("v2$"));
    EXPECT_FALSE(first.contains(QStringLiteral("p@ss")));
    const auto summary = BackupSummary::fromText(backups->stored[0].numberContent);
    ASSERT_TRUE(summary);
    EXPECT_EQ(*summary, (BackupSummary{2, 3, 1, 2, 2, 2, 1, 1, BackupSummary::sizeOf(first.size())}));

    // The password is kept owner-only outside the settings box, and asked once.
    const QFileInfo kept(CredentialStore::fallbackFilePath("syn_pwd"));
    ASSERT_TRUE(kept.exists());
    EXPECT_EQ(kept.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(settingValue("syn_pwd"), "");
    runTask(service->autoSync());
    ASSERT_EQ(backups->stored.size(), 2);
    EXPECT_EQ(prompts.asks, 1);
    EXPECT_NE(backups->stored[1].content, first);

    moveToFreshMachine();
    ASSERT_EQ(everything()["hosts"].size(), 0u);
    setSyncTime(2);
    runTask(service->syncFromServer(backups->stored[0].id));
    EXPECT_EQ(prompts.asks, 1); // the new machine asks for the password
    EXPECT_EQ(prompts.snackbars, QStringList{"Success/同步成功"});
    EXPECT_EQ(everything(), original);

    // The restore started no upload: one asked for now is the only one.
    const int received = backups->uploadsReceived;
    runTask(service->autoSync());
    EXPECT_EQ(backups->uploadsReceived, received + 1);
}

TEST_F(CloudBackupTest, AnUnreadableBackupChangesNothing) {
    fillWorkspace();
    runTask(service->autoSync());
    ASSERT_EQ(backups->stored.size(), 1);
    // Local changes the backup would undo.
    auto renamed = std::make_shared<HostModel>(*find<HostServiceLogic>()->getHostById("h1"));
    renamed->name = "renamed";
    runTask(find<HostServiceLogic>()->updateHost(renamed));
    runTask(find<NotesServiceLogic>()->deleteNote("n2"));
    const Json local = everything();
    const QString good = backups->stored[0].content;

    const auto flipped = [](const QString &text, int at) {
        QByteArray raw = QByteArray::fromBase64(text.mid(3).toLatin1());
        raw[at] = char(raw[at] ^ 0x40);
        return "v2$" + QString::fromLatin1(raw.toBase64());
    };
    struct Case {
        const char *name;
        QString content;
        std::pair<QString, QString> password;
        bool decryptToast;
    };
    // A snapshot whose hosts read but whose notes do not: nothing may be written.
    Json halfBad = Json::parse(SyncCipher::decrypt("pw", good)->toStdString());
    halfBad["hosts"][0]["name"] = "from backup";
    halfBad["notes"].push_back(Json{{"id", "n9"}});
    Json noHosts = halfBad;
    noHosts.erase("hosts");
    const Case cases[] = {
        {"flipped ciphertext byte", flipped(good, 40), {"pw", "pw"}, true},
        {"flipped tag byte",
         flipped(good, int(QByteArray::fromBase64(good.mid(3).toLatin1()).size()) - 1),
         {"pw", "pw"},
         true},
        {"wrong password", good, {"wrong", "wrong"}, true},
        {"a record that does not read",
         SyncCipher::encryptV2("pw", QString::fromStdString(halfBad.dump())),
         {"pw", "pw"},
         false},
        {"a collection missing",
         SyncCipher::encryptV2("pw", QString::fromStdString(noHosts.dump())),
         {"pw", "pw"},
         false},
        {"not JSON", SyncCipher::encryptV2("pw", "{\"hosts\":"), {"pw", "pw"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(SyncPassword::clear(BoxStore::instance().credentials(), find<ConfigServiceLogic>()));
        prompts.entries = c.password;
        backups->stored[0].content = c.content;
        toasts.clear();
        prompts.snackbars.clear();
        runTask(service->syncFromServer(backups->stored[0].id));
        EXPECT_EQ(prompts.snackbars, QStringList{"Error/Failed to sync data from server"});
        EXPECT_EQ(toastPairs().contains("同步失败/信息解密失败，请检查同步密码是否正确"), c.decryptToast);
        EXPECT_EQ(everything(), local);
    }
}

TEST_F(CloudBackupTest, RestoreReplacesFieldsByIdKeepsOthersAndMayLackForwards) {
    auto local = makeHost("h1", "old name");
    local->version = 5;
    runTask(find<HostServiceLogic>()->addHost(local));
    runTask(find<HostServiceLogic>()->addHost(makeHost("h2", "only here")));
    runTask(find<ForwardServiceLogic>()->addForward(makeForward("f1", "h1")));
    auto fromBackup = makeHost("h1", "from backup", "10.9.9.9");
    fromBackup->version = 1;
    Json snapshot{{"hosts", Json::array({fromBackup->toJson()})},
                  {"commands", Json::array()},
                  {"certificates", Json::array()},
                  {"groups", Json::array()},
                  {"commandGroups", Json::array()},
                  {"notes", Json::array({makeNote("n1")->toJson()})},
                  {"noteGroups", Json::array()}};
    backups->put(SyncCipher::encryptV2("pw", QString::fromStdString(snapshot.dump())), "{}");
    runTask(service->syncFromServer(backups->stored[0].id));
    EXPECT_EQ(prompts.snackbars, QStringList{"Success/同步成功"});
    auto h1 = find<HostServiceLogic>()->getHostById("h1");
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->name, "from backup");
    EXPECT_EQ(h1->ipAddress, "10.9.9.9");
    EXPECT_EQ(h1->version, 6); // above the local version
    EXPECT_TRUE(find<HostServiceLogic>()->getHostById("h2"));
    EXPECT_EQ(find<ForwardServiceLogic>()->state->forwards.size(), 1u);
    EXPECT_EQ(find<NotesServiceLogic>()->allNotes().size(), 1u);
}

// Commands and notes count as known when stored, whatever the panel or the
// notes page shows; the other collections when listed. A known record is
// updated (its version raised by its store's rule), an unknown one added as it is.
TEST_F(CloudBackupTest, RestoreUpdatesWhatItKnowsAndAddsTheRest) {
    auto *commands = find<CommandServiceLogic>();
    auto *notes = find<NotesServiceLogic>();
    auto shownCommand = makeCommand("c1", "cg1");
    shownCommand->version = 4;
    auto hiddenCommand = makeCommand("c2", "cg2");
    hiddenCommand->version = 7;
    runTask(commands->addCommand(shownCommand));
    runTask(commands->addCommand(hiddenCommand));
    auto group = makeCommandGroup("cg1");
    group->version = 9;
    runTask(commands->addCommandGroup(group));
    auto shownNote = makeNote("n1", QStringLiteral("日志"));
    shownNote->version = 3;
    auto hiddenNote = makeNote("n2", "readme");
    hiddenNote->version = 2;
    runTask(notes->addNote(shownNote));
    runTask(notes->addNote(hiddenNote));
    runTask(commands->fetchCommandByGroupId("cg1"));
    runTask(notes->fetchNotesByKeyword(QStringLiteral("日志")));
    ASSERT_EQ(commands->state->commands.size(), 1u);
    ASSERT_EQ(notes->state->notes.size(), 1u);

    const auto versioned = [](auto record, std::int64_t version) {
        record->version = version;
        return record->toJson();
    };
    auto changedCommand = makeCommand("c2", "cg2");
    changedCommand->code = "uptime";
    const Json snapshot{{"hosts", Json::array()},
                        {"commands", Json::array({versioned(changedCommand, 1), versioned(makeCommand("c9"), 1)})},
                        {"certificates", Json::array()},
                        {"groups", Json::array()},
                        {"commandGroups", Json::array({versioned(makeCommandGroup("cg1"), 2)})},
                        {"notes", Json::array({versioned(makeNote("n2", "from backup"), 1)})},
                        {"noteGroups", Json::array()},
                        {"forwards", Json::array()}};
    runTask(service->updateLocalData(snapshot));
    flushBoxes();

    const auto command = commands->storedCommand("c2");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, "uptime");
    EXPECT_EQ(command->version, 8); // above the stored version, though the panel shows another group
    const auto added = commands->storedCommand("c9");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->version, 1);
    ASSERT_EQ(commands->state->commandGroups.size(), 1u);
    EXPECT_EQ(commands->state->commandGroups.items()[0]->version, 3); // its own version + 1
    const auto storedNotes = notes->allNotes();
    const auto note = std::find_if(storedNotes.begin(), storedNotes.end(), [](const auto &n) { return n->id == "n2"; });
    ASSERT_NE(note, storedNotes.end());
    EXPECT_EQ((*note)->title, "from backup");
    EXPECT_EQ((*note)->version, 3); // above the stored version, though the page shows a search
}

// A backup may be larger than any JSON answer the service gives.
TEST_F(CloudBackupTest, ABackupLargerThanAnyJsonAnswerIsRestored) {
    auto note = makeNote("n1");
    note->content = QString(int(HttpTransport::kAnswerLimit), QLatin1Char('y'));
    const Json snapshot{{"hosts", Json::array()},     {"commands", Json::array()},
                        {"certificates", Json::array()}, {"groups", Json::array()},
                        {"commandGroups", Json::array()}, {"notes", Json::array({note->toJson()})},
                        {"noteGroups", Json::array()}};
    backups->put(SyncCipher::encryptV2("pw", QString::fromStdString(snapshot.dump())), "{}");
    runTask(service->syncFromServer(backups->stored[0].id));
    EXPECT_EQ(prompts.snackbars, QStringList{"Success/同步成功"});
    ASSERT_EQ(find<NotesServiceLogic>()->allNotes().size(), 1u);
    EXPECT_EQ(find<NotesServiceLogic>()->allNotes()[0]->content.size(), note->content.size());
}

// The restore writes a collection in one batch but ends as its records
// written one after another would: a record repeated in the backup is added,
// then updated above what the first one stored (or, for commands and notes,
// known only when stored before, added twice); a record the box refuses
// keeps those before it and stops the restore there.
TEST_F(CloudBackupTest, ARestoreEndsAsOneRecordAfterAnotherWould) {
    auto local = makeHost("h1", "local");
    local->version = 5;
    runTask(find<HostServiceLogic>()->addHost(local));
    const auto versioned = [](auto record, std::int64_t version) {
        record->version = version;
        return record->toJson();
    };
    auto firstCommand = makeCommand("c7", "cg1");
    firstCommand->code = "first";
    auto secondCommand = makeCommand("c7", "cg1");
    secondCommand->code = "second";
    const Json snapshot{
        {"hosts", Json::array({versioned(makeHost("h1", "backup"), 1), versioned(makeHost("h7", "a"), 3),
                               versioned(makeHost("h7", "b"), 1)})},
        {"commands", Json::array({versioned(firstCommand, 4), versioned(secondCommand, 2)})},
        {"certificates",
         Json::array({versioned(makeCertificate("k7"), 1), versioned(makeCertificate("k7"), 6)})},
        {"groups", Json::array()},
        {"commandGroups", Json::array()},
        {"notes", Json::array()},
        {"noteGroups", Json::array()}};
    runTask(service->updateLocalData(snapshot));
    flushBoxes();

    auto *hosts = find<HostServiceLogic>();
    ASSERT_EQ(hosts->state->hosts.size(), 2u);
    EXPECT_EQ(hosts->getHostById("h1")->name, "backup");
    EXPECT_EQ(hosts->getHostById("h1")->version, 6);
    EXPECT_EQ(hosts->getHostById("h7")->name, "b");
    EXPECT_EQ(hosts->getHostById("h7")->version, 4); // above the first h7
    const auto command = find<CommandServiceLogic>()->storedCommand("c7");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->code, "second");
    EXPECT_EQ(command->version, 2); // added twice
    ASSERT_EQ(find<CertificateServiceLogic>()->state->certificates.size(), 1u);
    EXPECT_EQ(find<CertificateServiceLogic>()->state->certificates.items()[0]->version, 7); // its own + 1
    EXPECT_EQ(sortedJson(hosts->stored()), sortedJson(hosts->state->hosts.items()));

    // A key the box refuses (over 255 bytes) in the middle of the hosts.
    Json refused = snapshot;
    refused["hosts"] = Json::array({makeHost("h8")->toJson(), makeHost(QString(300, QLatin1Char('x')))->toJson(),
                                    makeHost("h9")->toJson()});
    refused["notes"] = Json::array({makeNote("n8")->toJson()});
    EXPECT_ANY_THROW(runTask(service->updateLocalData(refused)));
    flushBoxes();
    EXPECT_TRUE(hosts->getHostById("h8"));
    EXPECT_FALSE(hosts->getHostById("h9"));
    EXPECT_EQ(hosts->state->hosts.size(), 3u);
    EXPECT_TRUE(find<NotesServiceLogic>()->allNotes().empty());
}

// The work of a restore grows with its size, not with its square: the lists
// are published once per collection, so the records handed to the lists'
// observers grow as the backup does.
TEST_F(CloudBackupTest, ARestoresWorkGrowsLinearlyWithItsSize) {
    auto *hosts = find<HostServiceLogic>();
    auto *notes = find<NotesServiceLogic>();
    struct Work {
        int publications = 0;
        std::size_t recordsPublished = 0;
    };
    const auto restore = [&](int n, const QString &prefix) {
        Work work;
        const auto count = [&](std::size_t size) {
            ++work.publications;
            work.recordsPublished += size;
        };
        const auto a = QObject::connect(&hosts->state->hosts, &ObservableBase::changed,
                                        [&] { count(hosts->state->hosts.size()); });
        const auto b = QObject::connect(&notes->state->notes, &ObservableBase::changed,
                                        [&] { count(notes->state->notes.size()); });
        Json snapshot{{"hosts", Json::array()}, {"commands", Json::array()},      {"certificates", Json::array()},
                      {"groups", Json::array()}, {"commandGroups", Json::array()}, {"notes", Json::array()},
                      {"noteGroups", Json::array()}};
        for (int i = 0; i < n; ++i) {
            snapshot["hosts"].push_back(makeHost(prefix + QString::number(i))->toJson());
            snapshot["notes"].push_back(makeNote(prefix + QString::number(i))->toJson());
        }
        runTask(service->updateLocalData(snapshot));
        QObject::disconnect(a);
        QObject::disconnect(b);
        return work;
    };
    const Work small = restore(60, "s");
    const Work large = restore(120, "l");
    EXPECT_EQ(small.publications, 2);
    EXPECT_EQ(large.publications, 2);
    EXPECT_EQ(small.recordsPublished, 2u * 60);
    EXPECT_EQ(large.recordsPublished, 2u * 180); // the first restore's records are listed too
    EXPECT_EQ(hosts->stored().size(), 180u);
}

// One backup that does not read is left out of the list, and logged; the
// others are listed in the service's order.
TEST_F(CloudBackupTest, TheBackupListLeavesOutOnlyAnEntryThatDoesNotRead) {
    const QString first = backups->put("a", "{}");
    const QString bad = backups->put("b", "{}");
    const QString last = backups->put("c", "{}");
    backups->stored[1].createAt = "bad-date";
    QFile::remove(errorLogPath());
    auto *hosts = Registry::put<HostsLogic>();
    runTask(hosts->getClouds());
    QStringList listed;
    for (const SynV2 &b : hosts->state.cloudRecords.items()) {
        listed << b.id;
    }
    EXPECT_EQ(listed, (QStringList{last, first}));
    QFile log(errorLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("left out of the list"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains('"' + bad + '"')) << logged.toStdString();
    EXPECT_FALSE(logged.contains('"' + first + '"'));
}

TEST_F(CloudBackupTest, ManyChangesGiveAtMostTwoUploadsWithTheNewestData) {
    runTask(service->autoSync()); // sets the password
    ASSERT_EQ(backups->stored.size(), 1);
    setSyncTime(2);
    backups->holdUploads = true;
    auto *notes = find<NotesServiceLogic>();
    runTask(notes->addNote(makeNote("n0")));
    ASSERT_TRUE(waitFor([&] { return backups->uploadsReceived == 2; }));
    for (int i = 1; i <= 5; ++i) {
        runTask(notes->addNote(makeNote(QStringLiteral("n%1").arg(i))));
    }
    ASSERT_TRUE(waitFor([&] { return service->callsAwaitingNextUpload() == 5; }));
    backups->releaseUploads();
    ASSERT_TRUE(waitFor([&] { return !service->uploading(); }));
    EXPECT_EQ(backups->uploadsReceived, 3);
    const Json newest = Json::parse(SyncCipher::decrypt("pw", backups->stored.back().content)->toStdString());
    EXPECT_EQ(newest["notes"].size(), 6u);
}

TEST_F(CloudBackupTest, PasswordEntriesAreChecked) {
    struct Case {
        std::pair<QString, QString> entries;
        QString toast; // "" when accepted
    };
    const Case cases[] = {
        {{"", ""}, "提示/输入不能为空"}, // also what "取消" gives
        {{"a", ""}, "提示/输入不能为空"},
        {{"abc", "abd"}, "提示/两次密码输入不一致"},
        {{QStringLiteral("同步 pw"), QStringLiteral("同步 pw")}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries.first.toStdString() + "|" + c.entries.second.toStdString());
        toasts.clear();
        prompts.entries = c.entries;
        const int before = backups->uploadsReceived;
        runTask(service->autoSync());
        if (c.toast.isEmpty()) {
            EXPECT_EQ(backups->uploadsReceived, before + 1);
            EXPECT_EQ(runTask(SyncPassword::load(BoxStore::instance().credentials(), find<ConfigServiceLogic>())), c.entries.first);
            EXPECT_TRUE(SyncCipher::decrypt(c.entries.first, backups->stored.back().content));
        } else {
            EXPECT_EQ(toastPairs(), QStringList{c.toast});
            EXPECT_EQ(backups->uploadsReceived, before);
            EXPECT_EQ(runTask(SyncPassword::load(BoxStore::instance().credentials(), find<ConfigServiceLogic>())), "");
        }
    }
}

TEST_F(CloudBackupTest, LoggedOutOrRefusedRefreshAsksNothing) {
    runTask(find<UserServiceLogic>()->deleteUser(find<UserServiceLogic>()->state->user()));
    runTask(service->autoSync());
    EXPECT_EQ(toastPairs(), QStringList{"无法同步/未登录，请先选择登录"});
    useRealFlows();
    fake.answer("/user", FakeAnswer::envelope(nullptr, false));
    toasts.clear();
    runTask(service->autoSync());
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(prompts.asks, 0);
    EXPECT_EQ(backups->uploadsReceived, 0);
}

TEST_F(CloudBackupTest, APlainPasswordMovesToTheCredentialStoreAndIsNeverLogged) {
    const QString secret = QStringLiteral("old-plain-secret");
    runTask(find<ConfigServiceLogic>()->updateConfig("syn_pwd", secret));
    ASSERT_EQ(settingValue("syn_pwd"), secret);
    MessageLog log;
    runTask(service->autoSync());
    EXPECT_EQ(prompts.asks, 0);
    ASSERT_EQ(backups->stored.size(), 1);
    EXPECT_TRUE(SyncCipher::decrypt(secret, backups->stored[0].content));
    EXPECT_EQ(settingValue("syn_pwd"), "");
    EXPECT_TRUE(QFileInfo::exists(CredentialStore::fallbackFilePath("syn_pwd")));
    // Kept across a restart, from the credential store alone.
    restart();
    useRealFlows();
    runTask(service->autoSync());
    EXPECT_EQ(prompts.asks, 0);
    EXPECT_TRUE(SyncCipher::decrypt(secret, backups->stored.back().content));
    // A failing upload and a failing restore log their causes, not the password.
    backups->stored.back().content = "v2$AAAA";
    runTask(service->syncFromServer(backups->stored.back().id));
    fake.setRoute({});
    fake.answer("/synV2", FakeAnswer::httpStatus(500));
    runTask(service->autoSync());
    EXPECT_FALSE(log.lines.isEmpty());
    for (const QString &line : log.lines) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
    EXPECT_TRUE(prompts.snackbars.contains("Error/Failed to sync data to server"));
}

} // namespace
} // namespace tolvex::test
