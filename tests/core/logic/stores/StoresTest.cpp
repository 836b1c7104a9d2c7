/*
 * Checks the stores by comparing three views of the same data: the observable list, the box, and
 * the JSON of the record handed to each write. A table of lambdas, one entry per store, takes them
 * all through the same add, update, remove and restart, and the tests after it cover what is
 * particular to one store. The lambdas record the expected JSON in a shared static map, so it is
 * emptied before the table runs. Writes are coroutines that a test runs to their end with runTask,
 * except where it needs them still pending. A restart replaces the stores, so references taken
 * before it must not be used after it.
 */
#include "support/StoreFixture.h"

#include "core/common/util/Task.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tolvex::test {
namespace {

// The key is passed as a pointer to member because forwards are keyed by uuid and the other
// records by id. The ids come out in list order, so comparing them also checks the sorting.
template <class T>
QStringList idsOf(const RxList<std::shared_ptr<T>> &list, QString T::*field) {
    QStringList ids;
    for (const auto &r : list) {
        // shared_ptr has no ->* operator, hence the dereference before the member pointer is
        // applied.
        ids << (*r).*field;
    }
    return ids;
}

// A fixed time that ends in 123 ms, so a box that cut it to whole seconds would fail the
// read-back.
const DateTime kStamp = DateTime::fromMillis(1'700'000'000'123, false);

// What each write handed its store, by box and id, as JSON taken after the
// write (stores raise versions on the record they are given).
std::map<QString, std::string> &written(const char *box) {
    // Keyed by std::string and not by the pointer, so that equal box names from different literals
    // meet in one entry. The map outlives a test, and asking for an unknown box creates an empty
    // entry. References to entries stay valid as others are added.
    static std::map<std::string, std::map<QString, std::string>> all;
    return all[box];
}

// The parameters are taken by value so that they live in the coroutine frame after the calling
// lambda has returned. The store has its own pointer to the same record, and the write has already
// begun when it is passed in, since a QCoro task starts at once.
template <class T>
QCoro::Task<> writing(const char *box, std::shared_ptr<T> record, QString id, QCoro::Task<> write) {
    // A failed write throws here, and the map then keeps what it held before.
    co_await std::move(write);
    written(box)[id] = record->toJson().dump();
}

// The entry is dropped only once the store's removal has ended, so a removal that throws leaves
// the record expected.
QCoro::Task<> removing(const char *box, QString id, QCoro::Task<> remove) {
    co_await std::move(remove);
    written(box).erase(id);
}

// The record under id as the box holds it, as JSON.
template <class T>
std::optional<std::string> boxJson(const char *box, const QString &id) {
    // A missing record becomes nullopt, so that a test can compare for absence as well as for
    // content.
    auto r = BoxStore::instance().box(box)->getRecord<T>(id);
    return r ? std::optional(r->toJson().dump()) : std::nullopt;
}

// A changed copy of the stored record: the store must write it, not find the
// change already made on the object it holds.
template <class T>
std::shared_ptr<T> storedCopy(const char *box, const QString &id) {
    // Gives null when the box lacks the id. The update lambdas write to the result without a
    // check, so the add for that id must have run first.
    auto stored = BoxStore::instance().box(box)->getRecord<T>(id);
    return stored ? std::make_shared<T>(*stored) : nullptr;
}

// One store seen through its three writes, its list and its box.
struct StoreCase {
    // Used for the failure trace; it can differ from the box name, as "command groups" does from
    // "commandGroups".
    const char *name;
    const char *box;
    std::function<QCoro::Task<>(QString)> add;
    std::function<QCoro::Task<>(QString)> update; // of the record add made, through a changed copy
    std::function<QCoro::Task<>(QString)> remove;
    // Ids in the order the list shows them.
    std::function<QStringList()> listed;
    // Returns a reference, since the notifications have to be counted on the live list. It is good
    // until the stores are replaced.
    std::function<const ObservableBase &()> observable;
    std::function<std::int64_t(QString)> version;              // -1: the record has none
    std::function<std::optional<std::string>(QString)> stored; // the box's record as JSON
};

// Each lambda looks its store up when it is called, so a table built after a restart, or even
// before it, reaches the stores of that moment. The rows come in the same order on each call,
// which the main test relies on when it matches saved lists by index.
std::vector<StoreCase> storeCases() {
    using F = StoreFixture;
    return {
        {"hosts", "hosts",
         [](QString id) {
             // One pointer goes both to the store and to the expectation, so the JSON taken
             // afterwards includes what the store changed on the record.
             auto h = makeHost(id);
             return writing("hosts", h, id, F::find<HostServiceLogic>()->addHost(h));
         },
         [](QString id) {
             auto copy = storedCopy<HostModel>("hosts", id);
             copy->name = "renamed";
             return writing("hosts", copy, id, F::find<HostServiceLogic>()->updateHost(copy));
         },
         [](QString id) { return removing("hosts", id, F::find<HostServiceLogic>()->deleteHost(id)); },
         [] { return idsOf(F::find<HostState>()->hosts, &HostModel::id); },
         []() -> const ObservableBase & { return F::find<HostState>()->hosts; },
         [](QString id) { return F::find<HostServiceLogic>()->getHostById(id)->version; },
         [](QString id) { return boxJson<HostModel>("hosts", id); }},
        {"groups", "groups",
         [](QString id) {
             auto g = makeGroup(id);
             return writing("groups", g, id, F::find<GroupServiceLogic>()->addGroup(g));
         },
         [](QString id) {
             // Built anew instead of copied from the box; that also gives the store a different
             // object from the one it holds.
             auto copy = makeGroup(id, "renamed");
             return writing("groups", copy, id, F::find<GroupServiceLogic>()->updateGroup(copy));
         },
         [](QString id) { return removing("groups", id, F::find<GroupServiceLogic>()->deleteGroup(id)); },
         [] { return idsOf(F::find<GroupState>()->groups, &GroupModel::id); },
         []() -> const ObservableBase & { return F::find<GroupState>()->groups; },
         [](QString id) { return F::find<GroupServiceLogic>()->getGroupById(id)->version; },
         [](QString id) { return boxJson<GroupModel>("groups", id); }},
        {"certificates", "certificates",
         [](QString id) {
             auto c = makeCertificate(id);
             return writing("certificates", c, id, F::find<CertificateServiceLogic>()->addCertificate(c));
         },
         [](QString id) {
             auto copy = storedCopy<CertificateModel>("certificates", id);
             copy->name = "renamed";
             // A second changed field, so that the read-back covers the key's password as well as
             // the name.
             copy->privateKeyPassword = "phrase";
             return writing("certificates", copy, id, F::find<CertificateServiceLogic>()->updateCertificate(copy));
         },
         [](QString id) {
             return removing("certificates", id, F::find<CertificateServiceLogic>()->deleteCertificate(id));
         },
         [] { return idsOf(F::find<CertificateState>()->certificates, &CertificateModel::id); },
         []() -> const ObservableBase & { return F::find<CertificateState>()->certificates; },
         [](QString id) { return F::find<CertificateServiceLogic>()->getCertificateById(id)->version; },
         [](QString id) { return boxJson<CertificateModel>("certificates", id); }},
        {"commands", "commands",
         [](QString id) {
             auto c = makeCommand(id);
             return writing("commands", c, id, F::find<CommandServiceLogic>()->addCommand(c));
         },
         [](QString id) {
             auto copy = makeCommand(id);
             copy->code = "ls -l /";
             return writing("commands", copy, id, F::find<CommandServiceLogic>()->updateCommand(copy));
         },
         [](QString id) { return removing("commands", id, F::find<CommandServiceLogic>()->deleteCommand(id)); },
         [] { return idsOf(F::find<CommandState>()->commands, &CommandModel::id); },
         []() -> const ObservableBase & { return F::find<CommandState>()->commands; },
         [](QString id) { return F::find<CommandServiceLogic>()->getCommandById(id)->version; },
         [](QString id) { return boxJson<CommandModel>("commands", id); }},
        {"command groups", "commandGroups",
         [](QString id) {
             auto g = makeCommandGroup(id);
             return writing("commandGroups", g, id, F::find<CommandServiceLogic>()->addCommandGroup(g));
         },
         [](QString id) {
             auto copy = storedCopy<CommandGroupModel>("commandGroups", id);
             copy->name = "renamed";
             return writing("commandGroups", copy, id, F::find<CommandServiceLogic>()->updateCommandGroup(copy));
         },
         [](QString id) {
             return removing("commandGroups", id, F::find<CommandServiceLogic>()->deleteCommandGroup(id));
         },
         [] { return idsOf(F::find<CommandState>()->commandGroups, &CommandGroupModel::id); },
         []() -> const ObservableBase & { return F::find<CommandState>()->commandGroups; },
         [](QString id) {
             // Read straight from the box, where the other rows with a version ask their service
             // by id.
             return BoxStore::instance().box("commandGroups")->getRecord<CommandGroupModel>(id)->version;
         },
         [](QString id) { return boxJson<CommandGroupModel>("commandGroups", id); }},
        {"notes", "notes",
         [](QString id) {
             auto n = makeNote(id);
             return writing("notes", n, id, F::find<NotesServiceLogic>()->addNote(n));
         },
         [](QString id) {
             auto copy = makeNote(id, "renamed");
             return writing("notes", copy, id, F::find<NotesServiceLogic>()->updateNote(copy));
         },
         [](QString id) { return removing("notes", id, F::find<NotesServiceLogic>()->deleteNote(id)); },
         [] { return idsOf(F::find<NotesState>()->notes, &NoteModel::id); },
         []() -> const ObservableBase & { return F::find<NotesState>()->notes; },
         [](QString id) { return F::find<NotesServiceLogic>()->getNoteById(id)->version; },
         [](QString id) { return boxJson<NoteModel>("notes", id); }},
        {"note groups", "note_groups",
         [](QString id) {
             auto g = makeNoteGroup(id);
             return writing("note_groups", g, id, F::find<NoteGroupsServiceLogic>()->addGroup(g));
         },
         [](QString id) {
             auto copy = makeNoteGroup(id);
             copy->name = "renamed";
             return writing("note_groups", copy, id, F::find<NoteGroupsServiceLogic>()->updateGroup(copy));
         },
         [](QString id) { return removing("note_groups", id, F::find<NoteGroupsServiceLogic>()->deleteGroup(id)); },
         [] { return idsOf(F::find<NoteGroupsState>()->noteGroups, &NoteGroupModel::id); },
         []() -> const ObservableBase & { return F::find<NoteGroupsState>()->noteGroups; },
         [](QString id) { return F::find<NoteGroupsServiceLogic>()->getGroupById(id)->version; },
         [](QString id) { return boxJson<NoteGroupModel>("note_groups", id); }},
        {"forwards", "forwards",
         [](QString id) {
             auto f = makeForward(id);
             return writing("forwards", f, id, F::find<ForwardServiceLogic>()->addForward(f));
         },
         [](QString id) {
             auto copy = makeForward(id);
             copy->localPort = "15433";
             // Forwards are updated through a second add under the same uuid. It has to replace
             // the first: the test expects the list to have grown by one at the end, not two.
             return writing("forwards", copy, id, F::find<ForwardServiceLogic>()->addForward(copy));
         },
         [](QString id) { return removing("forwards", id, F::find<ForwardServiceLogic>()->deleteForward(id)); },
         [] { return idsOf(F::find<ForwardState>()->forwards, &ForwardModel::uuid); },
         []() -> const ObservableBase & { return F::find<ForwardState>()->forwards; },
         [](QString) { return std::int64_t(-1); }, [](QString id) { return boxJson<ForwardModel>("forwards", id); }},
        {"highlights", "highlights",
         [](QString id) {
             auto h = makeHighlight(id);
             h->createdAt = kStamp; // the box keeps milliseconds
             return writing("highlights", h, id, F::find<HighlightServiceLogic>()->addHighlight(h));
         },
         [](QString id) {
             auto copy = makeHighlight(id);
             copy->createdAt = kStamp;
             copy->regex = "fail(ed)?";
             // As with forwards, adding under an id already present serves as the update.
             return writing("highlights", copy, id, F::find<HighlightServiceLogic>()->addHighlight(copy));
         },
         [](QString id) { return removing("highlights", id, F::find<HighlightServiceLogic>()->deleteHighlight(id)); },
         [] { return idsOf(F::find<HighlightState>()->highlights, &HighlightModel::id); },
         []() -> const ObservableBase & { return F::find<HighlightState>()->highlights; },
         [](QString) { return std::int64_t(-1); },
         [](QString id) { return boxJson<HighlightModel>("highlights", id); }},
    };
}

// Adds nothing to the fixture but a suite name of its own; googletest builds a new fixture object
// for each test.
class StoresTest : public StoreFixture {};

// Every store: each write reaches the box, the list follows with one
// notification, and a restart gives the same records back.
TEST_F(StoresTest, WritesReachTheBoxReloadTheListAndNotifyOnce) {
    // The map is static, so entries of an earlier run in the same process could still be there.
    // The size check after the restart must count this run's writes alone.
    for (const StoreCase &c : storeCases()) {
        written(c.box).clear();
    }
    for (const StoreCase &c : storeCases()) {
        SCOPED_TRACE(c.name);
        // The list need not start empty, since the highlight store puts a rule into an empty box.
        // The size is therefore checked against this starting point.
        const QStringList before = c.listed();
        // The record that is updated and kept; b is the one removed. The box name is part of the
        // id, which gives "a-hosts" for the first row, the id looked up at the end.
        const QString a = "a-" + QString::fromLatin1(c.box);
        const QString b = "b-" + QString::fromLatin1(c.box);
        {
            // The counter lives for this block, so the add of a below is not counted. A store that
            // announced the emptying and the refilling of its list separately would give 2.
            Notifications n(c.observable());
            runTask(c.add(b));
            EXPECT_EQ(n.count, 1);
        }
        runTask(c.add(a));
        EXPECT_TRUE(BoxStore::instance().box(c.box)->containsKey(BoxKey(a)));
        EXPECT_TRUE(c.listed().contains(a));
        EXPECT_TRUE(c.listed().contains(b));

        // Kept as a number, because the update may put a different version on the stored record.
        // With 0 here, the check after the update expects 1.
        const std::int64_t version = c.version(a);
        {
            Notifications n(c.observable());
            runTask(c.update(a));
            EXPECT_EQ(n.count, 1);
        }
        // Forwards and highlights report -1 and skip this check.
        if (version >= 0) {
            EXPECT_EQ(c.version(a), version + 1);
        }
        {
            Notifications n(c.observable());
            runTask(c.remove(b));
            EXPECT_EQ(n.count, 1);
        }
        EXPECT_FALSE(BoxStore::instance().box(c.box)->containsKey(BoxKey(b)));
        EXPECT_FALSE(c.listed().contains(b));
        // Two adds and one removal leave one more than before: 0 goes to 1, 2, stays 2 through the
        // update, and ends at 1.
        EXPECT_EQ(c.listed().size(), before.size() + 1);
    }

    // Collected in a second loop, after every store has had its writes, so that each list is
    // compared in its final state.
    std::vector<QStringList> lists;
    for (const StoreCase &c : storeCases()) {
        lists.push_back(c.listed());
    }
    restart();
    find<CommandServiceLogic>(); // shows group "0" after a start, as the panel does
    // Walks the saved lists in step with the table, which is why i goes up exactly once per row.
    std::size_t i = 0;
    for (const StoreCase &c : storeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.listed(), lists[i++]);
        // Read back from the file, every field is what the last write handed over.
        EXPECT_EQ(written(c.box).size(), 1u);
        for (const auto &[id, json] : written(c.box)) {
            EXPECT_EQ(c.stored(id), std::optional(json)) << id.toStdString();
        }
        // The removal must have reached the file too, or b would return with the restart.
        EXPECT_EQ(c.stored("b-" + QString::fromLatin1(c.box)), std::nullopt);
    }
    // The rename went through a copy of the stored record, so the password of the added host must
    // still be there beside the new name.
    EXPECT_EQ(*find<HostServiceLogic>()->getHostById("a-hosts")->password, "secret");
    EXPECT_EQ(find<HostServiceLogic>()->getHostById("a-hosts")->name, "renamed");
}

// An update has to look the old version up in the box. The list is no place for it, since a filter
// may have hidden the record.
TEST_F(StoresTest, VersionIsRaisedFromTheStoredRecordEvenWhenTheListIsFiltered) {
    auto *notes = find<NotesServiceLogic>();
    runTask(notes->addNote(makeNote("n1", "alpha")));
    runTask(notes->addNote(makeNote("n2", "beta")));
    // Leaves n2 in the list and hides n1, the note updated next.
    runTask(notes->fetchNotesByKeyword("beta"));
    ASSERT_EQ(find<NotesState>()->notes.size(), 1u);
    auto hidden = makeNote("n1", "alpha 2"); // a fresh copy, version 0
    runTask(notes->updateNote(hidden));
    // The store raises the version on the caller's own object, which is how it can be read here: 0
    // becomes 1.
    EXPECT_EQ(hidden->version, 1);

    auto *commands = find<CommandServiceLogic>();
    runTask(commands->addCommand(makeCommand("c1", "g1")));
    // No command is in g2, so the list is emptied while c1 stays in the box.
    runTask(commands->fetchCommandByGroupId("g2"));
    ASSERT_TRUE(find<CommandState>()->commands.empty());
    auto copy = makeCommand("c1", "g1");
    runTask(commands->updateCommand(copy));
    // Both records were added once and updated once, yet this ends at 2 and the note at 1: the two
    // kinds do not start from the same number.
    EXPECT_EQ(copy->version, 2);

    // A host the store does not know keeps the version it carries.
    auto fresh = makeHost("h9");
    fresh->version = 7;
    // An update under an unknown id stores the record as well, as the lookup of h9 shows.
    runTask(find<HostServiceLogic>()->updateHost(fresh));
    EXPECT_EQ(find<HostServiceLogic>()->getHostById("h9")->version, 7);
}

// The orders are 3, none and 1. With none read as 0 the full result is h2 (0), h3 (1), h1 (3),
// which differs from the order in which they were added.
TEST_F(StoresTest, HostSearchFiltersByGroupAndKeywordAndSortsByOrder) {
    auto *hosts = find<HostServiceLogic>();
    runTask(hosts->addHost(makeHost("h1", "Web", "10.0.0.1", "g1", 3)));
    runTask(hosts->addHost(makeHost("h2", "db", "10.0.0.2", "g1", std::nullopt)));
    auto withRemark = makeHost("h3", "cache", "192.168.1.9", "g2", 1);
    withRemark->remark = QStringLiteral("redis web tier");
    runTask(hosts->addHost(withRemark));

    // The search returns a plain vector, which idsOf does not accept.
    const auto ids = [](const std::vector<std::shared_ptr<HostModel>> &list) {
        QStringList out;
        for (const auto &h : list) {
            out << h->id;
        }
        return out;
    };
    struct Row {
        const char *group;
        const char *keyword;
        QStringList expected;
    };
    // An empty group or keyword leaves that filter out, and both must match when both are given:
    // "db" exists, but in g1, so g2 with "db" finds nothing. "10.0.0" matches through the address,
    // and "web" reaches h3 through its remark.
    const std::vector<Row> rows{
        {"", "", {"h2", "h3", "h1"}},                      // no order counts as 0
        {"g1", "", {"h2", "h1"}},     {"", "web", {"h3"}}, // remark; "Web" differs in case
        {"", "Web", {"h1"}},          {"", "10.0.0", {"h2", "h1"}}, {"g2", "db", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.group) + "/" + r.keyword);
        EXPECT_EQ(ids(hosts->fetchHostByGroupIdAndKeyword(r.group, r.keyword)), r.expected);
    }
    // The search hands back a list of its own and leaves the shared one whole.
    EXPECT_EQ(find<HostState>()->hosts.size(), 3u);
}

// Follows one shared list through the filters. The third argument of makeNote decides the full
// order: 9, 5 and 1 put n2 before n1 and n3.
TEST_F(StoresTest, NoteFiltersAndTheFullLoad) {
    auto *notes = find<NotesServiceLogic>();
    // The reference serves for the whole test, because its last step replaces the service while
    // the state object stays.
    auto &shown = find<NotesState>()->notes;
    const auto shownIds = [&] { return idsOf(shown, &NoteModel::id); };

    runTask(notes->fetchNotesByGroupId("g1"));
    EXPECT_TRUE(shown.empty()); // empty box: unchanged

    runTask(notes->addNote(makeNote("n1", "kube", 5, "g1")));
    runTask(notes->addNote(makeNote("n2", "nginx", 9, "g2")));
    runTask(notes->addNote(makeNote("n3", "Kube tips", 1, "g1")));
    EXPECT_EQ(shownIds(), (QStringList{"n2", "n1", "n3"})); // newest first

    // The match is case-sensitive, so "Kube tips" is left out.
    runTask(notes->fetchNotesByKeyword("kube"));
    EXPECT_EQ(shownIds(), (QStringList{"n1"}));
    // All three notes match. The result comes as n1, n2, n3, where the full list starts with n2,
    // so a keyword filter does not sort by time.
    runTask(notes->fetchNotesByKeyword("body")); // plain text, box order
    EXPECT_EQ(shownIds(), (QStringList{"n1", "n2", "n3"}));
    runTask(notes->fetchNotesByGroupId("g1"));
    EXPECT_EQ(shownIds(), (QStringList{"n1", "n3"}));
    // With notes in the box, a group without any gives an empty list.
    runTask(notes->fetchNotesByGroupId("none"));
    EXPECT_TRUE(shown.empty());
    // "all" stands for no group filter and brings the newest-first order back.
    runTask(notes->fetchNotesByGroupId("all"));
    EXPECT_EQ(shownIds(), (QStringList{"n2", "n1", "n3"}));
    // Narrows the list to one note first, so that the count of 3 below can't come from the list.
    runTask(notes->fetchNotesByKeyword("nginx"));
    EXPECT_EQ(notes->allNotes().size(), 3u); // the backup reads every note

    // Building another note store reloads the shared list whole.
    Registry::put<NotesServiceLogic>();
    // The new service loads in the background, so the event loop has to run until the list is
    // full. It held n2 alone before, so only a whole reload can satisfy the condition; the wait
    // ends as soon as it does, or fails after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownIds() == (QStringList{"n2", "n1", "n3"}); }, 30000));
}

// The list has two modes: a write shows the commands of every group, while a fetch or a start
// shows one group.
TEST_F(StoresTest, CommandsShownPerGroupAndAfterWrites) {
    auto *commands = find<CommandServiceLogic>();
    auto &shown = find<CommandState>()->commands;
    EXPECT_EQ(find<CommandViewState>()->groupId(), "0");

    runTask(commands->addCommandGroup(makeCommandGroup("g1")));
    runTask(commands->addCommand(makeCommand("c1", "0")));
    runTask(commands->addCommand(makeCommand("c2", "g1")));
    EXPECT_EQ(idsOf(shown, &CommandModel::id), (QStringList{"c1", "c2"})); // every command
    // One key for each command listed.
    EXPECT_EQ(commands->commandKeys.size(), 2u);

    runTask(commands->fetchCommandByGroupId("g1"));
    EXPECT_EQ(idsOf(shown, &CommandModel::id), (QStringList{"c2"}));
    // Returns the group's commands without touching the list, which still shows g1 afterwards.
    EXPECT_EQ(commands->listCommandByGroupId("0").size(), 1u);
    EXPECT_EQ(idsOf(shown, &CommandModel::id), (QStringList{"c2"})); // unchanged by the list call

    // Removes the group record alone: both commands, c2 of g1 among them, are still found.
    runTask(commands->deleteCommandGroup("g1"));
    EXPECT_TRUE(find<CommandState>()->commandGroups.empty());
    EXPECT_EQ(commands->allCommands().size(), 2u); // its commands stay

    restart();
    // Looked up again, since shown refers to the state from before the restart. c2 is in the box
    // but belongs to g1, so it is not listed.
    EXPECT_EQ(idsOf(find<CommandState>()->commands, &CommandModel::id), (QStringList{"c1"})); // group "0"
}

TEST_F(StoresTest, HighlightRuleOfAnEmptyBoxComesBackAfterDeletingEveryRule) {
    // Valid up to the first restart; the checks after it find the state anew.
    auto &rules = find<HighlightState>()->highlights;
    // The default rule is added in the background after the box opens, hence the wait. It must end
    // in success, as rules.at(0) is read next.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules.size() == 1u; }, 30000));
    EXPECT_EQ(rules.at(0)->name, "ip地址");
    EXPECT_EQ(rules.at(0)->regex, R"((\d+\.){3}\d+(:\d+)?)");
    EXPECT_EQ(rules.at(0)->color, "#55A9D3");
    EXPECT_EQ(rules.at(0)->id.size(), 36);

    runTask(find<HighlightServiceLogic>()->deleteHighlight(rules.at(0)->id));
    // Deleting the last rule does not bring the default back at once; that takes a start that
    // finds the box empty.
    EXPECT_TRUE(rules.empty());
    restart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<HighlightState>()->highlights.size() == 1u; }, 30000));
    // This time the start finds one rule in the box and must leave it at that.
    restart();
    EXPECT_EQ(find<HighlightState>()->highlights.size(), 1u); // not added twice
}

TEST_F(StoresTest, StatusRecordIsMadeOnceAndChangedInPlace) {
    auto *status = find<ActiveStatusServiceLogic>();
    auto &record = find<ActiveStatusState>()->activeStatus;
    // The checks below read through this pointer, so the test has to stop here if it is null.
    ASSERT_TRUE(record());
    EXPECT_EQ(record()->id, "1");
    EXPECT_EQ(record()->noticeRead, QString());
    EXPECT_FALSE(record()->skipVersion);

    // Watches the single record instead of a list. Each of the two changes has to notify once,
    // which makes 2.
    Notifications n(record);
    runTask(status->noticeRead("42"));
    runTask(status->updateSkipVersion(210));
    EXPECT_EQ(n.count, 2);

    restart();
    auto *box = BoxStore::instance().box("activeStatus");
    // Still one record: the start found the stored one and did not add another.
    EXPECT_EQ(box->length(), 1);
    const auto &kept = find<ActiveStatusState>()->activeStatus();
    EXPECT_EQ(kept->noticeRead, "42");
    EXPECT_EQ(kept->skipVersion, 210);
}

// The service asks the user store for the token of each request, so logging in and out shows in
// the headers of the next call.
TEST_F(StoresTest, UserLogInLogOutAndTheTokenSeam) {
    auto *users = find<UserServiceLogic>();
    EXPECT_EQ(service->sessionUser(), users);
    EXPECT_FALSE(users->isLogin());

    runTask(users->addUser(makeUser("u1", "tok-1")));
    EXPECT_TRUE(users->isLogin());
    runTask(service->get("/ping"));
    EXPECT_EQ(fake.requests().back().header("ttoken"), "tok-1");

    // An answer saying the login expired logs out and forgets the stored user.
    fake.answer("/expired", FakeAnswer::missingLogin());
    runTask(service->get("/expired"));
    EXPECT_FALSE(users->isLogin());
    // The logout has also removed the user from the box; that write must be through before the box
    // is checked.
    flushBoxes();
    EXPECT_FALSE(BoxStore::instance().box("user")->containsKey(BoxKey("u1")));
    // Without a login the header is left out, not sent empty.
    runTask(service->get("/ping"));
    EXPECT_FALSE(fake.requests().back().hasHeader("ttoken"));

    runTask(users->addUser(makeUser("u2")));
    runTask(users->deleteUser(users->state->user()));
    EXPECT_FALSE(users->isLogin());
    // Empty because u1 went with the expired login and u2 with the delete.
    EXPECT_TRUE(BoxStore::instance().box("user")->isEmpty());
}

// The stores are replaced (restart, sign-out) while writes may still await
// their box: the write lands, and the gone store is not touched after.
TEST_F(StoresTest, AStoreGoneWhileItsWriteIsPendingIsLeftAloneAndTheWriteLands) {
    // Started and not awaited, so that the writes can still be under way when the stores are
    // dropped.
    startDetached(find<HostServiceLogic>()->addHost(makeHost("h1", "kept")));
    startDetached(find<GroupServiceLogic>()->addGroup(makeGroup("g1", "kept")));
    Registry::instance().clear();
    // Deletes at once the objects that are waiting for deleteLater. Otherwise they could live on
    // until the event loop came round, and the writes might end with the stores still there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets the pending writes finish and their coroutines resume, now without their stores.
    drain();
    restart();
    // The restarted stores know the host only from the box, so finding it proves that the write
    // landed.
    ASSERT_NE(find<HostServiceLogic>()->getById("h1"), nullptr);
    EXPECT_EQ(find<HostServiceLogic>()->getById("h1")->name, "kept");
    EXPECT_EQ(find<GroupServiceLogic>()->getById("g1")->name, "kept");
}

// Start-up builds the stores and each opens its box; a restart or sign-out
// may replace them before the boxes are open. The gone stores are not touched
// when the boxes arrive.
TEST_F(StoresTest, StoresReplacedWhileTheirBoxesOpenAreLeftAlone) {
    // Ends the fixture's running stores first, so that the boxes have to be opened again.
    stop();
    registerStores(); // their loads wait for the boxes
    Registry::instance().clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString &name : {QString("configs"), QString("user"), QString("hosts"), QString("activeStatus")}) {
        // Opening goes on although the stores that asked for it are gone. The loads waiting on
        // these boxes resume once they are open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return BoxStore::instance().isBoxOpen(name); }, 30000)) << name.toStdString();
    }
    // Runs whatever was resumed by the opened boxes before new stores are built.
    drain();
    restart();
    EXPECT_FALSE(find<ConfigState>()->configs.empty());
}

TEST_F(StoresTest, FetchUserStoresTheServiceAnswerAndIgnoresFailures) {
    auto *users = find<UserServiceLogic>();
    // The baseline: a failed fetch has to leave the token "old" in place.
    runTask(users->addUser(makeUser("u1", "old")));

    // An answer that arrives but reports failure, with no data.
    fake.answer("/user", FakeAnswer::envelope(nullptr, false, "nope"));
    EXPECT_FALSE(runTask(users->fetchUser()));
    EXPECT_EQ(*users->state->user()->token, "old");

    // The envelope reports success, but the name is a number where text is expected, so the user
    // cannot be read and the old one stays.
    fake.answer("/user", FakeAnswer::envelope(Json{{"id", "u1"}, {"name", 5}, {"status", 0}}));
    EXPECT_FALSE(runTask(users->fetchUser())); // unreadable data
    EXPECT_EQ(*users->state->user()->token, "old");

    fake.answer("/user", FakeAnswer::envelope(Json{{"id", "u1"}, {"name", "alice"}, {"token", "new"}, {"status", 1}}));
    EXPECT_TRUE(runTask(users->fetchUser()));
    EXPECT_EQ(*users->state->user()->token, "new");

    // A restart logs the stored user in and refreshes it from the service.
    fake.clearRequests();
    fake.answer("/user",
                FakeAnswer::envelope(Json{{"id", "u1"}, {"name", "alice"}, {"token", "newer"}, {"status", 1}}));
    restart();
    EXPECT_TRUE(find<UserServiceLogic>()->isLogin());
    // The refresh may land during the restart or after it; either way it has ended before the client goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<UserServiceLogic>()->token() == "newer"; }, 30000));
    EXPECT_TRUE(fake.waitForRequests(1));
    EXPECT_EQ(fake.requests().front().path, "/user");
    // The refresh goes out with the token read from the box, "new", and its answer then replaces
    // that with "newer".
    EXPECT_EQ(fake.requests().front().header("ttoken"), "new");
}

// 测试组 sorts as "ce" and 张三 as "zhang", which places them around "web"; by code point both would
// follow it. The ids 1 to 4 do not follow the expected order, so sorting by id would fail too.
TEST_F(StoresTest, GroupsAreListedByPinyin) {
    auto *groups = find<GroupServiceLogic>();
    runTask(groups->addGroup(makeGroup("1", "web")));
    runTask(groups->addGroup(makeGroup("2", "测试组")));
    runTask(groups->addGroup(makeGroup("3", "Alpha")));
    runTask(groups->addGroup(makeGroup("4", "张三")));
    QStringList names;
    for (const auto &g : find<GroupState>()->groups) {
        names << g->name;
    }
    EXPECT_EQ(names, (QStringList{"Alpha", "测试组", "web", "张三"}));
    // The group store must hold the same host store that the registry gives out, not a second one.
    EXPECT_EQ(groups->hostServiceLogic, find<HostServiceLogic>());
}

TEST_F(StoresTest, ForwardsOfAHost) {
    auto *forwards = find<ForwardServiceLogic>();
    runTask(forwards->addForward(makeForward("f2", "h1")));
    // Added after f2 but expected before it, so the result does not follow the order of adding. f3
    // belongs to h2 and must be left out.
    runTask(forwards->addForward(makeForward("f1", "h1")));
    runTask(forwards->addForward(makeForward("f3", "h2")));
    const auto ofH1 = forwards->getForwardsByHostUUID("h1");
    ASSERT_EQ(ofH1.size(), 2u);
    EXPECT_EQ(ofH1[0]->uuid, "f1");
    EXPECT_EQ(ofH1[1]->uuid, "f2");
}

TEST_F(StoresTest, BoxStoreHelperUsesTheDocumentsFolderAndKeepsTheCarouselVersion) {
    EXPECT_EQ(BoxStore::instance().dataFolder(), QDir(home->documents()).filePath("TolvexPro"));
    EXPECT_TRUE(QFileInfo::exists(QDir(home->documents()).filePath("TolvexPro/hosts.box")));
    // The file name is in lower case although the box is called "commandGroups".
    EXPECT_TRUE(QFileInfo::exists(QDir(home->documents()).filePath("TolvexPro/commandgroups.box")));
    auto &helper = BoxStoreHelper::instance();
    // Nothing has been kept yet, so the result is empty.
    EXPECT_FALSE(runTask(helper.get()));
    // Takes no argument: the helper supplies the version itself, and it must survive the restart.
    runTask(helper.put());
    restart();
    EXPECT_EQ(runTask(helper.get()), "2.1.0");
}

} // namespace
} // namespace tolvex::test
