#include "NotesFixture.h"

#include "core/logic/stores/note/NotesServiceLogic.h"
#include "view/desktop/home/CloseFlow.h"
#include "view/desktop/home/HomeServices.h"
#include "view/desktop/note/NoteEditorMarkdownPage.h"
#include "view/desktop/note/NoteEditorPage.h"
#include "view/desktop/note/NoteTextEdit.h"
#include "view/desktop/note/NoteTitleBar.h"
#include "view/desktop/note/delta/DeltaCodec.h"

#include <Qsci/qsciscintilla.h>

#include <QLineEdit>
#include <QToolButton>

#include <map>

namespace tolvex::test {
namespace {

class NotesPersistenceTest : public NotesFixture {
protected:
    std::map<QString, std::string> storedBytes() {
        std::map<QString, std::string> out;
        for (const auto &n : notes()->allNotes()) {
            out[n->id] = n->toJson().dump();
        }
        return out;
    }
};

// What the close flow needs: no settings, and an exit that records what the
// store held at that moment.
class RecordingHomeServices : public HomeServices {
public:
    explicit RecordingHomeServices(std::function<void()> atExit) : _atExit(std::move(atExit)) {}
    QCoro::Task<std::optional<QVariant>> loadSetting(const QString &) override { co_return std::nullopt; }
    void exitProcess(int code) override {
        exitCode = code;
        _atExit();
    }
    int exitCode = -1;

private:
    std::function<void()> _atExit;
};

TEST_F(NotesPersistenceTest, RestartKeepsEveryNoteByteForByte) {
    const char *rich =
        R"([{"insert":"Title 😀"},{"insert":"\n","attributes":{"header":1,"align":"center"}},)"
        R"({"insert":"bold","attributes":{"bold":true,"x-unknown":{"k":[1,2]}}},{"insert":{"video":"https://v.example/1"}},)"
        R"({"insert":" 𝄞 tail"},{"insert":"\n","attributes":{"list":"checked"}},{"insert":"sub","attributes":{"list":"bullet"}},)"
        R"({"insert":"\n","attributes":{"list":"bullet","indent":1}},{"insert":"code\n"},{"insert":"\n\n","attributes":{"code-block":true}}])";
    auto r = makeNote("rich", "富文本 ✓", DeltaCodec::plainText(DeltaCodec::Ops::parse(rich)), 1, "", 0);
    r->content = QString::fromUtf8(rich);
    addNote(r);
    auto m = makeNote("md", "md", "# x\n\n- [ ] task :smile:\n\ttabbed  \n", 2, "all", 1);
    addNote(m);
    addNote(makeNote("legacy", "raw", "not json at all", 3, "", 0));

    // Each is opened and saved from its editor once.
    auto *page = showPage();
    for (const char *id : {"rich", "md", "legacy"}) {
        SCOPED_TRACE(id);
        const auto version = storedNote(id)->version;
        page->logic()->openEditor(notes()->getNoteById(id));
        tick();
        if (auto *e = page->richEditor()) {
            e->back();
        } else {
            page->markdownEditor()->back();
        }
        ASSERT_TRUE(waitUntil([&] { return storedNote(id)->version == version + 1; }, 30000));
    }
    EXPECT_EQ(DeltaCodec::Ops::parse(storedNote("rich")->content.toStdString()).dump(),
              DeltaCodec::Ops::parse(rich).dump());
    EXPECT_EQ(storedNote("md")->content, m->content);
    EXPECT_EQ(storedNote("legacy")->content, QStringLiteral("not json at all"));
    const auto before = storedBytes();
    delete page;
    settle();

    restart();
    EXPECT_EQ(storedBytes(), before);
    page = showPage();
    EXPECT_EQ(notes()->state->notes.size(), 3u);
}

TEST_F(NotesPersistenceTest, ClosingTheWindowStoresTheOpenEditorBeforeExit) {
    addNote(makeNote("r1", "rich", "", 1, "", 0));
    auto *page = showPage();
    page->logic()->openEditor(notes()->getNoteById("r1"));
    QTest::keyClicks(page->richEditor()->editor(), QStringLiteral("typed before closing"));
    QString atExit;
    auto services = std::make_unique<RecordingHomeServices>([&] {
        // Straight from the box: what a restart would read.
        atExit = storedNote("r1") ? storedNote("r1")->content : QString();
    });
    CloseFlow flow(page, services.get());
    runTask(flow.confirmed());
    EXPECT_EQ(services->exitCode, 0);
    EXPECT_EQ(atExit, QStringLiteral(R"([{"insert":"typed before closing\n"}])"));
    EXPECT_EQ(storedNote("r1")->plainText, QStringLiteral("typed before closing\n"));
}

} // namespace
} // namespace tolvex::test
