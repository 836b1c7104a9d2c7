#include "NotesFixture.h"

#include "support/EditorContrast.h"

#include "core/common/theme/AppGlobals.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/note/NoteCard.h"
#include "view/desktop/note/NoteEditorMarkdownPage.h"
#include "view/desktop/note/NoteEditorPage.h"
#include "view/desktop/note/NoteTextEdit.h"
#include "view/desktop/note/NoteTitleBar.h"
#include "view/desktop/note/NotesGrid.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QLayout>
#include <QMenu>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace tolvex::test {
namespace {

class NotesPageTest : public NotesFixture {
protected:
    static QStringList shownIds(NotesPage *page) {
        QStringList out;
        for (NoteCard *card : page->grid()->cards()) {
            out << card->hoverId();
        }
        return out;
    }
    // What the grid shows once the store's list settles.
    bool gridShows(NotesPage *page, const QStringList &ids) {
        return waitUntil([&] { return shownIds(page) == ids; }, 30000);
    }
    void seedNotes() {
        addGroup("g1", "work");
        addNote(makeNote("n1", "Alpha plan", "buy milk", 1, "g1"));
        addNote(makeNote("n2", "beta", "Alpha inside", 3, ""));
        addNote(makeNote("n3", "gamma", "nothing", 2, "all"));
        addNote(makeNote("n4", "delta", "alpha lower", 4, "g1"));
    }
};

TEST_F(NotesPageTest, GridStartsWithTheAddCardAndListsNotesNewestFirst) {
    auto *page = showPage();
    EXPECT_EQ(shownIds(page), QStringList{"add"});
    seedNotes();
    EXPECT_TRUE(gridShows(page, {"add", "n4", "n2", "n3", "n1"})) << shownIds(page).join(',').toStdString();
    // Four columns, 8 px apart, each cell twice as wide as high.
    const auto &cards = page->grid()->cards();
    EXPECT_EQ(cards[0]->width(), 2 * cards[0]->height());
    EXPECT_EQ(cards[1]->x() - cards[0]->geometry().right() - 1, NotesGrid::kGap);
    EXPECT_EQ(cards[4]->x(), cards[0]->x());
    EXPECT_EQ(cards[4]->y() - cards[0]->geometry().bottom() - 1, NotesGrid::kGap);
    EXPECT_EQ(cards[1]->timeLabel()->text(), cards[1]->note()->updatedAt.format(u"yyyy-MM-dd HH:mm:ss"));
}

TEST_F(NotesPageTest, SearchIsCaseSensitiveOverTitleAndPlainTextInStoreOrder) {
    seedNotes();
    auto note = makeNote("n5", "other", "x", 5);
    note->content = QStringLiteral("Alpha only in content");
    addNote(note);
    auto *page = showPage();
    struct Case {
        QString keyword;
        QStringList expected;
    };
    // Box order is by key, not by time.
    const Case cases[] = {
        {"Alpha", {"add", "n1", "n2"}},
        {"alpha", {"add", "n4"}},
        {"ALPHA", {"add"}},
        {"", {"add", "n5", "n4", "n2", "n3", "n1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyword.toStdString());
        page->searchField()->setText(c.keyword);
        EXPECT_TRUE(gridShows(page, c.expected)) << shownIds(page).join(',').toStdString();
        EXPECT_EQ(page->logic()->state.keyword(), c.keyword);
    }
}

TEST_F(NotesPageTest, GroupFilterShowsOnlyTheGroupAndNoGroupNotesOnlyUnderAll) {
    seedNotes();
    auto *page = showPage();
    auto *box = page->groupFilter();
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentText(), QStringLiteral("全部分组"));
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_TRUE(gridShows(page, {"add", "n1", "n4"})) << shownIds(page).join(',').toStdString();
    EXPECT_EQ(page->logic()->state.groupId(), QStringLiteral("g1"));
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_TRUE(gridShows(page, {"add", "n4", "n2", "n3", "n1"}));
    // A filter value without an entry shows the hint.
    runTask(page->logic()->filterNotesByGroup(QStringLiteral("gone")));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->placeholderText(), QStringLiteral("无分组"));
}

TEST_F(NotesPageTest, NewNoteIsStoredOnlyWhenItsEditorSavesIt) {
    addGroup("g1", "work");
    auto *page = showPage();
    runTask(page->logic()->filterNotesByGroup(QStringLiteral("g1")));
    struct Case {
        int entry;
        std::int64_t type;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.type);
        page->grid()->cards()[0]->tapped();
        choose(waitForWidget<BottomSheet>(QStringLiteral("bottomSheet")), c.entry);
        ASSERT_TRUE(page->logic()->state.isEditing());
        const auto note = page->logic()->state.currentNote();
        EXPECT_EQ(note->title, QStringLiteral("新建笔记"));
        EXPECT_EQ(note->type, c.type);
        EXPECT_EQ(storedNote(note->id), nullptr);
        const DateTime saved = tick();
        if (c.type == 0) {
            ASSERT_NE(page->richEditor(), nullptr);
            QTest::keyClicks(page->richEditor()->editor(), QStringLiteral("hello"));
            page->richEditor()->titleBar()->backButton()->click();
        } else {
            ASSERT_NE(page->markdownEditor(), nullptr);
            page->markdownEditor()->editor()->setText(QStringLiteral("# md\r\ntext"));
            page->markdownEditor()->titleBar()->backButton()->click();
        }
        EXPECT_FALSE(page->logic()->state.isEditing());
        ASSERT_TRUE(waitUntil([&] { return storedNote(note->id) != nullptr; }, 30000));
        const auto stored = storedNote(note->id);
        EXPECT_EQ(stored->version, 0);
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->groupId, QStringLiteral("g1"));
        EXPECT_EQ(stored->updatedAt, saved);
        if (c.type == 0) {
            EXPECT_EQ(stored->content, QStringLiteral(R"([{"insert":"hello\n"}])"));
            EXPECT_EQ(stored->plainText, QStringLiteral("hello\n"));
        } else {
            EXPECT_EQ(stored->content, QStringLiteral("# md\ntext"));
            EXPECT_EQ(stored->plainText, QStringLiteral("# md\ntext"));
        }
    }
    // Opened and left untouched: never stored, also when the page goes away.
    page->grid()->cards()[0]->tapped();
    choose(waitForWidget<BottomSheet>(QStringLiteral("bottomSheet")), 0);
    const QString untouched = page->logic()->state.currentNote()->id;
    delete page;
    settle();
    EXPECT_EQ(storedNote(untouched), nullptr);
    EXPECT_EQ(notes()->allNotes().size(), 2u);
}

TEST_F(NotesPageTest, SavingWithoutChangesRaisesVersionAndMovesTheNoteFirst) {
    seedNotes();
    auto *page = showPage();
    page->searchField()->setText(QStringLiteral("a"));
    ASSERT_TRUE(gridShows(page, {"add", "n1", "n2", "n3", "n4"}));
    page->searchField()->setText(QString());
    ASSERT_TRUE(gridShows(page, {"add", "n4", "n2", "n3", "n1"}));
    const auto before = storedNote("n1")->version;
    page->logic()->openEditor(notes()->getNoteById("n1"));
    ASSERT_NE(page->markdownEditor(), nullptr);
    const DateTime saved = tick();
    page->markdownEditor()->back();
    EXPECT_TRUE(gridShows(page, {"add", "n1", "n4", "n2", "n3"})) << shownIds(page).join(',').toStdString();
    EXPECT_EQ(storedNote("n1")->version, before + 1);
    EXPECT_EQ(storedNote("n1")->updatedAt, saved);
    EXPECT_EQ(storedNote("n1")->content, QStringLiteral("buy milk"));
}

// On the dark theme the Markdown editor is dark, and headers, emphasis,
// code, lists and line numbers all read on its paper.
TEST_F(NotesPageTest, TheMarkdownEditorReadsOnTheDarkTheme) {
    const int theme = mainThemeModel().value();
    mainThemeModel().set(1);
    auto *page = showPage();
    page->logic()->openEditor(page->logic()->createNewNote(1));
    ASSERT_NE(page->markdownEditor(), nullptr);
    page->markdownEditor()->editor()->setText(
        QStringLiteral("# Head\n**strong** _em_ `code`\n- item\n> quote\n```\nblock\n```\n"));
    EXPECT_TRUE(darkAndReadable(page->markdownEditor()->editor()));
    mainThemeModel().set(theme);
}

TEST_F(NotesPageTest, AfterSaveTheGridShowsTheStoredKeywordWhateverTheFilter) {
    seedNotes();
    auto *page = showPage();
    runTask(page->logic()->filterNotesByGroup(QStringLiteral("g1")));
    page->searchField()->setText(QStringLiteral("Alpha"));
    ASSERT_TRUE(gridShows(page, {"add", "n1", "n2"}));
    page->logic()->openEditor(notes()->getNoteById("n2"));
    tick();
    page->markdownEditor()->back();
    EXPECT_TRUE(gridShows(page, {"add", "n1", "n2"}));
    // An empty keyword: all notes newest first, although the filter says g1.
    page->searchField()->setText(QString());
    page->logic()->openEditor(notes()->getNoteById("n3"));
    tick();
    page->markdownEditor()->back();
    EXPECT_TRUE(gridShows(page, {"add", "n3", "n2", "n4", "n1"})) << shownIds(page).join(',').toStdString();
}

TEST_F(NotesPageTest, ChangeGroupStoresAllForNoGroupAndReloadsTheWholeList) {
    seedNotes();
    auto *page = showPage();
    page->searchField()->setText(QStringLiteral("Alpha"));
    ASSERT_TRUE(gridShows(page, {"add", "n1", "n2"}));
    struct Case {
        int entry;
        QString groupId;
    };
    for (const Case c : {Case{0, "all"}, Case{1, "g1"}}) {
        SCOPED_TRACE(c.groupId.toStdString());
        page->openNoteOptions(notes()->getNoteById("n2"));
        choose(waitForWidget<BottomSheet>(QStringLiteral("bottomSheet")), 0);
        auto *dialog = waitForWidget<QDialog>(QStringLiteral("changeGroupDialog"));
        ASSERT_NE(dialog, nullptr);
        auto *box = dialog->findChild<QComboBox *>(QStringLiteral("groupChoice"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->itemText(0), QStringLiteral("无分组"));
        box->setCurrentIndex(c.entry);
        emit box->activated(c.entry);
        ASSERT_TRUE(waitUntil([&] { return storedNote("n2")->groupId == c.groupId; }, 30000));
        // The whole list, newest first: the store's reload, not the search.
        EXPECT_TRUE(gridShows(page, {"add", "n4", "n2", "n3", "n1"})) << shownIds(page).join(',').toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(NotesPageTest, LockShowsTheTestingToastAndDeleteAsksFirst) {
    seedNotes();
    auto *page = showPage();
    page->openNoteOptions(notes()->getNoteById("n3"));
    choose(waitForWidget<BottomSheet>(QStringLiteral("bottomSheet")), 1);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, QStringLiteral("该功能内部测试中"));
    EXPECT_EQ(toasts[0].text, QStringLiteral("提示"));
    EXPECT_EQ(toasts[0].kind, ToastKind::warning);

    for (const char *button : {"cancel", "ok"}) {
        SCOPED_TRACE(button);
        page->openNoteOptions(notes()->getNoteById("n3"));
        choose(waitForWidget<BottomSheet>(QStringLiteral("bottomSheet")), 2);
        auto *dialog = waitForWidget<QDialog>(QStringLiteral("deleteNoteDialog"));
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton *>(QString::fromLatin1(button))->click();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(storedNote("n3"), nullptr);
    EXPECT_TRUE(gridShows(page, {"add", "n4", "n2", "n1"}));
}

TEST_F(NotesPageTest, NewGroupNeedsANameAndGroupsWithNotesCannotBeDeleted) {
    auto *page = showPage();
    page->addGroupButton()->click();
    auto *dialog = waitForWidget<QDialog>(QStringLiteral("newGroupDialog"));
    ASSERT_NE(dialog, nullptr);
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("confirm"));
    ok->click();
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(groups()->state->noteGroups.empty());
    dialog->findChild<QLineEdit *>(QStringLiteral("groupNameField"))->setText(QStringLiteral("ops"));
    ok->click();
    ASSERT_TRUE(waitUntil([&] { return groups()->state->noteGroups.size() == 1; }, 30000));
    const auto group = groups()->state->noteGroups.at(0);
    EXPECT_EQ(group->name, QStringLiteral("ops"));
    EXPECT_EQ(group->version, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A note of the group that the search hides still holds the group.
    addNote(makeNote("n1", "in group", "x", 1, group->id));
    page->searchField()->setText(QStringLiteral("nothing matches"));
    ASSERT_TRUE(gridShows(page, {"add"}));
    page->manageGroupsButton()->click();
    auto *manage = waitForWidget<QDialog>(QStringLiteral("manageGroupsDialog"));
    ASSERT_NE(manage, nullptr);
    auto *remove = manage->findChild<QToolButton *>(QStringLiteral("deleteGroup"));
    ASSERT_NE(remove, nullptr);
    remove->click();
    settle();
    Snackbar *bar = waitForWidget<Snackbar>(QString());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), QStringLiteral("错误"));
    EXPECT_EQ(bar->text(), QStringLiteral("分组中还有笔记，无法删除"));
    // At the top of its window, not the bottom.
    ASSERT_NE(bar->parentWidget(), nullptr);
    EXPECT_LT(bar->geometry().bottom(), bar->parentWidget()->height() / 2) << bar->parentWidget()->height();
    EXPECT_NE(groups()->getGroupById(group->id), nullptr);

    // Renaming stores at every keystroke; an emptied field keeps the last name.
    auto *field = manage->findChild<QLineEdit *>(QStringLiteral("groupName"));
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("db"));
    ASSERT_TRUE(waitUntil([&] { return groups()->getGroupById(group->id)->name == QStringLiteral("db"); }, 30000));
    EXPECT_EQ(groups()->getGroupById(group->id)->version, 2);
    EXPECT_EQ(field->text(), QStringLiteral("db"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(groups()->getGroupById(group->id)->name, QStringLiteral("db"));

    runTask(notes()->deleteNote(QStringLiteral("n1")));
    remove->click();
    ASSERT_TRUE(waitUntil([&] { return groups()->state->noteGroups.empty(); }, 30000));
}

TEST_F(NotesPageTest, HoveredCardIsDrawnDarker) {
    seedNotes();
    auto *page = showPage();
    ASSERT_TRUE(gridShows(page, {"add", "n4", "n2", "n3", "n1"}));
    const QColor base = CustomAppTheme::currentColors().scaffoldBackground;
    NoteCard *card = page->grid()->cards()[2];
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_EQ(page->hoveredId(), QStringLiteral("n2"));
    for (NoteCard *c : page->grid()->cards()) {
        SCOPED_TRACE(c->hoverId().toStdString());
        EXPECT_EQ(c->background(), adjustColorBrightness(base, c == card ? 0.9 : 0.97));
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_EQ(page->hoveredId(), QString());
    EXPECT_FALSE(card->hovered());
}

TEST_F(NotesPageTest, RichEditorToolbarHasThePartsInOrder) {
    auto *page = showPage();
    page->logic()->openEditor(page->logic()->createNewNote(0));
    ASSERT_NE(page->richEditor(), nullptr);
    QStringList names;
    for (auto *b : page->richEditor()->toolbar()->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        names << b->objectName();
    }
    EXPECT_EQ(names, (QStringList{"undo",    "redo",   "size",  "bold",      "italic",     "underline",  "strike",
                                  "code",    "sub",    "super", "color",     "background", "clean",      "header",
                                  "ordered", "bullet", "check", "codeBlock", "blockquote", "indentMore", "indentLess",
                                  "link",    "search", "cut",   "copy",      "paste"}));
    EXPECT_EQ(page->richEditor()->titleBar()->titleField()->placeholderText(), QStringLiteral("输入标题"));
    EXPECT_EQ(page->richEditor()->titleBar()->layout()->contentsMargins().right(), NoteTitleBar::kCaptionClearance);
}

TEST_F(NotesPageTest, RichTextEditsReachTheStoredDelta) {
    auto *page = showPage();
    page->logic()->openEditor(page->logic()->createNewNote(0));
    auto *editor = page->richEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->editor(), QStringLiteral("Heading"));
    editor->button(QStringLiteral("header"))->menu()->actions().at(1)->trigger();
    QTest::keyClick(editor->editor(), Qt::Key_Return);
    editor->button(QStringLiteral("header"))->menu()->actions().at(0)->trigger();
    editor->button(QStringLiteral("bold"))->click();
    QTest::keyClicks(editor->editor(), QStringLiteral("bold"));
    editor->button(QStringLiteral("bold"))->click();
    QTest::keyClicks(editor->editor(), QStringLiteral(" plain"));
    editor->button(QStringLiteral("check"))->click();
    editor->titleBar()->titleField()->setText(QString());
    QTest::keyClicks(editor->titleBar()->titleField(), QStringLiteral("T"));
    const auto note = page->logic()->state.currentNote();
    EXPECT_EQ(note->title, QStringLiteral("T")); // written at once
    editor->back();
    ASSERT_TRUE(waitUntil([&] { return storedNote(note->id) != nullptr; }, 30000));
    EXPECT_EQ(
        storedNote(note->id)->content.toStdString(),
        std::string(
            R"([{"insert":"Heading"},{"insert":"\n","attributes":{"header":1}},{"insert":"bold","attributes":{"bold":true}},{"insert":" plain"},{"insert":"\n","attributes":{"list":"unchecked"}}])"));
    EXPECT_EQ(storedNote(note->id)->plainText, QStringLiteral("Heading\nbold plain\n"));
}

// Ctrl+B, Ctrl+I and Ctrl+U in the document do what the toolbar's first
// buttons do, on and off again.
TEST_F(NotesPageTest, FormattingKeysToggleAsTheirButtonsDo) {
    auto *page = showPage();
    page->logic()->openEditor(page->logic()->createNewNote(0));
    auto *editor = page->richEditor();
    ASSERT_NE(editor, nullptr);
    editor->editor()->setFocus();
    QTest::keyClicks(editor->editor(), QStringLiteral("a"));
    for (const Qt::Key key : {Qt::Key_B, Qt::Key_I, Qt::Key_U}) {
        QTest::keyClick(editor->editor(), key, Qt::ControlModifier);
        QTest::keyClicks(editor->editor(), QStringLiteral("x"));
        QTest::keyClick(editor->editor(), key, Qt::ControlModifier);
        QTest::keyClicks(editor->editor(), QStringLiteral("-"));
    }
    const auto note = page->logic()->state.currentNote();
    editor->back();
    ASSERT_TRUE(waitUntil([&] { return storedNote(note->id) != nullptr; }, 30000));
    EXPECT_EQ(storedNote(note->id)->content.toStdString(),
              std::string(R"([{"insert":"a"},{"insert":"x","attributes":{"bold":true}},{"insert":"-"},)"
                          R"({"insert":"x","attributes":{"italic":true}},{"insert":"-"},)"
                          R"({"insert":"x","attributes":{"underline":true}},{"insert":"-\n"}])"));
}

TEST_F(NotesPageTest, RichNoteWithEmptyContentOpensEmptyAndSavesADeltaList) {
    auto n = makeNote("r1", "rich", "", 1, "", 0);
    addNote(n);
    auto *page = showPage();
    page->logic()->openEditor(notes()->getNoteById("r1"));
    ASSERT_NE(page->richEditor(), nullptr);
    EXPECT_TRUE(page->richEditor()->editor()->document()->isEmpty());
    EXPECT_EQ(page->richEditor()->rawNotice(), nullptr);
    page->richEditor()->back();
    ASSERT_TRUE(waitUntil([&] { return storedNote("r1")->version == 1; }, 30000));
    EXPECT_EQ(storedNote("r1")->content, QStringLiteral(R"([{"insert":"\n"}])"));
}

TEST_F(NotesPageTest, ContentThatIsNotDeltaIsShownReadOnlyAndKeptUnlessEdited) {
    const QString raw = QStringLiteral("<p>old <b>html</b> body</p>\n{not json");
    auto n = makeNote("r1", "legacy", "old html body", 1, "", 0);
    n->content = raw;
    addNote(n);
    auto *page = showPage();
    page->logic()->openEditor(notes()->getNoteById("r1"));
    auto *editor = page->richEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->rawNotice(), nullptr);
    EXPECT_TRUE(editor->rawNotice()->isVisible());
    EXPECT_TRUE(editor->editor()->isReadOnly());
    EXPECT_EQ(editor->editor()->toPlainText(), raw);
    QTest::keyClicks(editor->editor(), QStringLiteral("typed"));
    editor->back();
    ASSERT_TRUE(waitUntil([&] { return storedNote("r1")->version == 1; }, 30000));
    EXPECT_EQ(storedNote("r1")->content, raw);
    EXPECT_EQ(storedNote("r1")->plainText, QStringLiteral("old html body"));

    // Choosing to edit it turns it into a rich-text document.
    page->logic()->openEditor(notes()->getNoteById("r1"));
    editor = page->richEditor();
    editor->findChild<QPushButton *>(QStringLiteral("editRaw"))->click();
    EXPECT_FALSE(editor->editor()->isReadOnly());
    editor->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->editor(), QStringLiteral("!"));
    editor->back();
    ASSERT_TRUE(waitUntil([&] { return storedNote("r1")->version == 2; }, 30000));
    EXPECT_EQ(storedNote("r1")->content.toStdString(),
              std::string(R"([{"insert":"<p>old <b>html</b> body</p>\n{not json!\n"}])"));
}

TEST_F(NotesPageTest, LeavingThePageSavesTheOpenEditorAndReopensIt) {
    addNote(makeNote("m1", "md", "start", 1));
    auto *page = showPage();
    page->logic()->openEditor(notes()->getNoteById("m1"));
    page->markdownEditor()->editor()->append(QStringLiteral(" more"));
    const DateTime saved = tick();
    delete page;
    ASSERT_TRUE(waitUntil([&] { return storedNote("m1")->content == QStringLiteral("start more"); }, 30000));
    EXPECT_EQ(storedNote("m1")->updatedAt, saved);
    // The page comes back with the editor open on the note.
    page = showPage();
    ASSERT_NE(page->markdownEditor(), nullptr);
    EXPECT_EQ(page->markdownEditor()->text(), QStringLiteral("start more"));
}

} // namespace
} // namespace tolvex::test
