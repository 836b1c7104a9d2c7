#include "support/StoreFixture.h"

#include <functional>
#include <optional>

namespace tolvex::test {
namespace {

// The version and upload rules one store must keep.
struct StoreRulesRow {
    const char *store;
    // Version after updating with a fresh copy (version 0) of a record stored
    // at version 5, and after updating a record the box lacks at version 7;
    // none: the record type has no version.
    std::optional<std::int64_t> afterFreshCopy;
    std::optional<std::int64_t> afterUnknown;
    bool uploadsOnAdd;
    bool uploadsOnUpdate;
};

// One store driven through the shared record-store operations.
struct RecordStoreCase {
    StoreRulesRow expected;
    const char *box = nullptr;

    // add / update hand the store a fresh record with that version and tell
    // the version it carries after the write.
    std::function<QCoro::Task<std::optional<std::int64_t>>(QString, std::int64_t)> add;
    std::function<QCoro::Task<std::optional<std::int64_t>>(QString, std::int64_t)> update;
    std::function<QCoro::Task<>(QString)> remove;
    // Whether the store hands out, for the key, the very record the box holds.
    std::function<bool(QString)> listsBoxRecord;
    std::function<bool(QString)> knows;
    std::function<const ObservableBase &()> observable;
    std::function<std::size_t()> listed;
    // The view keys that follow the list; none for stores without them.
    std::function<std::optional<std::size_t>()> keys;
};

template <class Model>
QCoro::Task<std::optional<std::int64_t>> handOver(std::shared_ptr<Model> record, std::int64_t version,
                                                  std::function<QCoro::Task<>(std::shared_ptr<Model>)> write) {
    if constexpr (requires { record->version; }) {
        record->version = version;
    }
    co_await write(record);
    if constexpr (requires { record->version; }) {
        co_return record->version;
    } else {
        co_return std::nullopt;
    }
}

template <class Model, QString Model::*Key>
RecordStoreCase storeCase(StoreRulesRow expected, std::function<RecordStore<Model, Key> &()> store,
                          std::function<std::shared_ptr<Model>(const QString &)> make,
                          std::function<std::optional<std::size_t>()> keys = {}) {
    RecordStoreCase c;
    c.expected = expected;
    c.box = store().boxName();
    c.add = [store, make](QString id, std::int64_t version) {
        return handOver<Model>(make(id), version, [store](auto r) { return store().add(std::move(r)); });
    };
    c.update = [store, make](QString id, std::int64_t version) {
        return handOver<Model>(make(id), version, [store](auto r) { return store().update(std::move(r)); });
    };
    c.remove = [store](QString id) { return store().remove(std::move(id)); };
    c.listsBoxRecord = [store](QString id) {
        auto listed = store().getById(id);
        return listed && listed == BoxStore::instance().box(store().boxName())->template getRecord<Model>(id);
    };
    c.knows = [store](QString id) { return store().getById(id) != nullptr; };
    c.observable = [store]() -> const ObservableBase & { return store().list(); };
    c.listed = [store] { return store().list().size(); };
    if (keys) {
        c.keys = std::move(keys);
    } else {
        c.keys = [] { return std::optional<std::size_t>(); };
    }
    return c;
}

std::vector<RecordStoreCase> recordStoreCases() {
    using F = StoreFixture;
    using Commands = CommandServiceLogic::Commands;
    using CommandGroups = CommandServiceLogic::CommandGroups;
    return {
        storeCase<HostModel, &HostModel::id>(
            {"hosts", 6, 7, true, false}, []() -> RecordStore<HostModel> & { return *F::find<HostServiceLogic>(); },
            [](const QString &id) { return makeHost(id); }),
        storeCase<GroupModel, &GroupModel::id>(
            {"groups", 6, 7, true, true}, []() -> RecordStore<GroupModel> & { return *F::find<GroupServiceLogic>(); },
            [](const QString &id) { return makeGroup(id); }),
        storeCase<CertificateModel, &CertificateModel::id>(
            {"certificates", 1, 8, true, true},
            []() -> RecordStore<CertificateModel> & { return *F::find<CertificateServiceLogic>(); }, makeCertificate,
            [] { return std::optional(F::find<CertificateServiceLogic>()->certificateKeys.size()); }),
        storeCase<CommandModel, &CommandModel::id>(
            {"commands", 6, 7, true, true}, []() -> Commands & { return *F::find<CommandServiceLogic>(); },
            [](const QString &id) { return makeCommand(id); },
            [] { return std::optional(F::find<CommandServiceLogic>()->commandKeys.size()); }),
        storeCase<CommandGroupModel, &CommandGroupModel::id>(
            {"command groups", 1, 8, true, true}, []() -> CommandGroups & { return *F::find<CommandServiceLogic>(); },
            makeCommandGroup),
        storeCase<NoteModel, &NoteModel::id>(
            {"notes", 6, 7, true, true}, []() -> RecordStore<NoteModel> & { return *F::find<NotesServiceLogic>(); },
            [](const QString &id) { return makeNote(id); }),
        storeCase<NoteGroupModel, &NoteGroupModel::id>(
            {"note groups", 6, 7, true, true},
            []() -> RecordStore<NoteGroupModel> & { return *F::find<NoteGroupsServiceLogic>(); }, makeNoteGroup),
        storeCase<ForwardModel, &ForwardModel::uuid>(
            {"forwards", std::nullopt, std::nullopt, false, false},
            []() -> RecordStore<ForwardModel, &ForwardModel::uuid> & { return *F::find<ForwardServiceLogic>(); },
            [](const QString &id) { return makeForward(id); }),
        storeCase<HighlightModel, &HighlightModel::id>(
            {"highlights", std::nullopt, std::nullopt, false, false},
            []() -> RecordStore<HighlightModel> & { return *F::find<HighlightServiceLogic>(); }, makeHighlight),
    };
}

class RecordStoreTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        runTask(find<UserServiceLogic>()->addUser(makeUser("u1")));
        runTask(find<ConfigServiceLogic>()->updateConfig("sync_time", std::int64_t(2)));
        drain();
    }

    // Runs one write and tells how many uploads it started and how often the
    // store's list notified.
    template <class Run>
    auto observed(const RecordStoreCase &c, Run run) {
        drain();
        const int before = uploads;
        Notifications n(c.observable());
        auto result = runTask(run());
        drain();
        EXPECT_EQ(n.count, 1) << "the list notifies once per write";
        if (const auto keys = c.keys()) {
            EXPECT_EQ(*keys, c.listed()) << "the view keys follow the list";
        }
        return std::pair(result, uploads - before);
    }
};

// Every store through the shared operations: what its version rule makes of an
// update, which writes upload, and that the list follows the box.
TEST_F(RecordStoreTest, EachStoreKeepsItsVersionAndUploadRules) {
    for (const RecordStoreCase &c : recordStoreCases()) {
        SCOPED_TRACE(c.expected.store);
        const QString id = QStringLiteral("r-") + QString::fromLatin1(c.box);
        const QString unknown = QStringLiteral("u-") + QString::fromLatin1(c.box);

        auto [added, addUploads] = observed(c, [&] { return c.add(id, 5); });
        EXPECT_EQ(addUploads, c.expected.uploadsOnAdd ? 1 : 0);
        EXPECT_EQ(added, c.expected.afterFreshCopy ? std::optional<std::int64_t>(5) : std::nullopt)
            << "add keeps the version";
        EXPECT_TRUE(c.listsBoxRecord(id));

        auto [fresh, updateUploads] = observed(c, [&] { return c.update(id, 0); });
        EXPECT_EQ(fresh, c.expected.afterFreshCopy);
        EXPECT_EQ(updateUploads, c.expected.uploadsOnUpdate ? 1 : 0);
        EXPECT_TRUE(c.listsBoxRecord(id)) << "the handed copy replaces the stored record";

        auto [other, otherUploads] = observed(c, [&] { return c.update(unknown, 7); });
        EXPECT_EQ(other, c.expected.afterUnknown);
        EXPECT_TRUE(c.listsBoxRecord(unknown));

        auto [removed, removeUploads] = observed(c, [&]() -> QCoro::Task<bool> {
            co_await c.remove(id);
            co_return true;
        });
        EXPECT_EQ(removeUploads, 0);
        EXPECT_FALSE(c.knows(id));
        EXPECT_FALSE(BoxStore::instance().box(c.box)->containsKey(BoxKey(id)));
        EXPECT_TRUE(c.knows(unknown));
    }
}

} // namespace
} // namespace tolvex::test
