/*
 * Checks which store operations start an upload and under which sync_time setting. The fixture
 * fills the stores, a table names each operation with its expected result, and uploadsOf measures
 * one operation as the change in the fixture's upload counter. The counter is read once background
 * work has settled, so an upload is charged to the operation that caused it. The last test makes a
 * write fail and checks that neither an upload nor a list change follows.
 */
#include "support/StoreFixture.h"

#include <functional>

namespace tolvex::test {
namespace {

class UploadTest : public StoreFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the lines after it look up the stores.
        StoreFixture::SetUp();
        runTask(find<UserServiceLogic>()->addUser(makeUser("u1")));
        // Rows that update or delete work on these.
        runTask(find<HostServiceLogic>()->addHost(makeHost("h1")));
        runTask(find<GroupServiceLogic>()->addGroup(makeGroup("g1")));
        runTask(find<CertificateServiceLogic>()->addCertificate(makeCertificate("k1")));
        runTask(find<CommandServiceLogic>()->addCommand(makeCommand("c1")));
        runTask(find<CommandServiceLogic>()->addCommandGroup(makeCommandGroup("cg1")));
        runTask(find<NotesServiceLogic>()->addNote(makeNote("n1")));
        runTask(find<NoteGroupsServiceLogic>()->addGroup(makeNoteGroup("ng1")));
        runTask(find<ForwardServiceLogic>()->addForward(makeForward("f1")));
        // Lets any work started by the writes above settle before a test begins to count.
        drain();
    }

    // Runs one operation and tells how many uploads it started.
    int uploadsOf(const std::function<QCoro::Task<>()> &operation) {
        // Work left over from earlier calls must end before the count is taken, or its uploads
        // would be charged to this operation.
        drain();
        const int before = uploads;
        runTask(operation());
        // An upload may start after the operation itself has ended, so the loop is drained again
        // before the difference is taken: 4 before and 5 after gives 1.
        drain();
        return uploads - before;
    }
};

struct UploadRow {
    const char *operation;
    std::function<QCoro::Task<>()> run;
    // Holds for a sync_time of 2; the test with other values expects 0 whatever is set here.
    bool uploads;
};

// The rows run in order over the same stores, so a row that updates a record must stand before the
// one that deletes it. The rule r1 is not part of the set-up: the addHighlight row makes it for
// deleteHighlight. Deletes and fetches are expected to start no upload, and neither are
// updateHost, the forwards, the highlights, the status and the configuration.
std::vector<UploadRow> uploadRows() {
    using F = StoreFixture;
    return {
        {"addHost", [] { return F::find<HostServiceLogic>()->addHost(makeHost("h2")); }, true},
        {"updateHost", [] { return F::find<HostServiceLogic>()->updateHost(makeHost("h1")); }, false},
        {"deleteHost", [] { return F::find<HostServiceLogic>()->deleteHost("h1"); }, false},
        {"addGroup", [] { return F::find<GroupServiceLogic>()->addGroup(makeGroup("g2")); }, true},
        {"updateGroup", [] { return F::find<GroupServiceLogic>()->updateGroup(makeGroup("g1")); }, true},
        {"deleteGroup", [] { return F::find<GroupServiceLogic>()->deleteGroup("g1"); }, false},
        {"addCertificate", [] { return F::find<CertificateServiceLogic>()->addCertificate(makeCertificate("k2")); },
         true},
        {"updateCertificate",
         [] { return F::find<CertificateServiceLogic>()->updateCertificate(makeCertificate("k1")); }, true},
        {"deleteCertificate", [] { return F::find<CertificateServiceLogic>()->deleteCertificate("k1"); }, false},
        {"addCommand", [] { return F::find<CommandServiceLogic>()->addCommand(makeCommand("c2")); }, true},
        {"updateCommand", [] { return F::find<CommandServiceLogic>()->updateCommand(makeCommand("c1")); }, true},
        {"deleteCommand", [] { return F::find<CommandServiceLogic>()->deleteCommand("c1"); }, false},
        {"fetchCommandByGroupId", [] { return F::find<CommandServiceLogic>()->fetchCommandByGroupId("0"); }, false},
        {"addCommandGroup", [] { return F::find<CommandServiceLogic>()->addCommandGroup(makeCommandGroup("cg2")); },
         true},
        {"updateCommandGroup",
         [] { return F::find<CommandServiceLogic>()->updateCommandGroup(makeCommandGroup("cg1")); }, true},
        {"deleteCommandGroup", [] { return F::find<CommandServiceLogic>()->deleteCommandGroup("cg1"); }, false},
        {"addNote", [] { return F::find<NotesServiceLogic>()->addNote(makeNote("n2")); }, true},
        {"updateNote", [] { return F::find<NotesServiceLogic>()->updateNote(makeNote("n1")); }, true},
        {"deleteNote", [] { return F::find<NotesServiceLogic>()->deleteNote("n1"); }, false},
        {"fetchNotesByKeyword", [] { return F::find<NotesServiceLogic>()->fetchNotesByKeyword("t"); }, false},
        {"addNoteGroup", [] { return F::find<NoteGroupsServiceLogic>()->addGroup(makeNoteGroup("ng2")); }, true},
        {"updateNoteGroup", [] { return F::find<NoteGroupsServiceLogic>()->updateGroup(makeNoteGroup("ng1")); }, true},
        {"deleteNoteGroup", [] { return F::find<NoteGroupsServiceLogic>()->deleteGroup("ng1"); }, false},
        {"addForward", [] { return F::find<ForwardServiceLogic>()->addForward(makeForward("f2")); }, false},
        {"deleteForward", [] { return F::find<ForwardServiceLogic>()->deleteForward("f1"); }, false},
        {"addHighlight", [] { return F::find<HighlightServiceLogic>()->addHighlight(makeHighlight("r1")); }, false},
        {"deleteHighlight", [] { return F::find<HighlightServiceLogic>()->deleteHighlight("r1"); }, false},
        {"noticeRead", [] { return F::find<ActiveStatusServiceLogic>()->noticeRead("7"); }, false},
        {"updateSkipVersion", [] { return F::find<ActiveStatusServiceLogic>()->updateSkipVersion(3); }, false},
        {"updateConfig", [] { return F::find<ConfigServiceLogic>()->updateConfig("select_copy", false); }, false},
    };
}

TEST_F(UploadTest, WhichOperationsStartAnUploadWhenSyncTimeIsTwo) {
    // Set before the first measurement. The value is given as a std::int64_t, while the
    // updateConfig row passes a bool through the same call.
    runTask(find<ConfigServiceLogic>()->updateConfig("sync_time", std::int64_t(2)));
    for (const UploadRow &row : uploadRows()) {
        SCOPED_TRACE(row.operation);
        // Expects exactly one, so an operation that started two uploads would fail as well.
        EXPECT_EQ(uploadsOf(row.run), row.uploads ? 1 : 0);
    }
}

TEST_F(UploadTest, NoOperationUploadsUnlessSyncTimeIsTwo) {
    // The neighbours of 2 on both sides, so that a comparison by "at least" or "at most" would be
    // caught. The second round starts from what the first left in the stores.
    for (const std::int64_t syncTime : {1, 3}) {
        runTask(find<ConfigServiceLogic>()->updateConfig("sync_time", syncTime));
        for (const UploadRow &row : uploadRows()) {
            SCOPED_TRACE(std::string(row.operation) + " sync_time " + std::to_string(syncTime));
            EXPECT_EQ(uploadsOf(row.run), 0);
        }
    }
}

TEST_F(UploadTest, ARefusedWriteStartsNoUploadAndKeepsTheList) {
    // With 2 set, an accepted addCertificate would start an upload, so a count of 0 comes from the
    // refusal.
    runTask(find<ConfigServiceLogic>()->updateConfig("sync_time", std::int64_t(2)));
    auto *certificates = find<CertificateServiceLogic>();
    // The stored object itself under another key: the box refuses it.
    auto stored = certificates->getCertificateById("k1");
    // Changes the shared object in place: the box holds it under k1 while it now carries the id
    // k9.
    stored->id = "k9";
    Notifications n(find<CertificateState>()->certificates);
    // The exception is caught inside the coroutine, so that uploadsOf reaches its second drain and
    // returns a count. The lambda uses its captures while the coroutine runs; uploadsOf holds it
    // until runTask is done.
    EXPECT_EQ(uploadsOf([&]() -> QCoro::Task<> {
                  bool refused = false;
                  try {
                      co_await certificates->addCertificate(stored);
                  } catch (const std::exception &) {
                      refused = true;
                  }
                  // Fails the test if the add went through, in which case the checks around it
                  // would say nothing about refused writes.
                  EXPECT_TRUE(refused);
              }),
              0);
    // No notification means that the list was not reloaded after the failure; it still has the one
    // certificate from the set-up.
    EXPECT_EQ(n.count, 0);
    EXPECT_EQ(find<CertificateState>()->certificates.size(), 1u);
}

} // namespace
} // namespace tolvex::test
