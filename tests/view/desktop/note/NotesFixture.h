/*
 * Base for tests of the notes page: it registers NotesLogic with a clock the test controls, shows
 * the page, stores notes and groups, and finds the widgets that appear. Notes and groups go in
 * through the service logics found in the registry. A test usually stores its data, shows the
 * page, then acts on the widgets and looks at the stored notes.
 */
#pragma once

#include "support/StoreFixture.h"
#include "support/Windows.h"
#include "support/EventLoopWait.h"

#include "core/logic/pages/notes/NotesLogic.h"
#include "view/common/widget/BottomSheet.h"
#include "view/desktop/note/NotesPage.h"
#include "view/desktop/note/NotesWiring.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

namespace tolvex::test {

// The stores over a temporary data folder, the notes page's wiring and a
// clock that moves only when a test moves it.
class NotesFixture : public StoreFixture {
protected:
    void TearDown() override {
        // Windows go before the base class tears down, so no page is still alive while the things
        // it uses are taken away.
        deleteTopLevelWindows();
        StoreFixture::TearDown();
    }
    void registerControllers() override {
        auto d = notesDependencies();
        // Reads the member on each call instead of copying its value, so a later tick() is seen
        // without registering again.
        d.clock = [this] { return clock; };
        // Must stand before the put, so that kNoScope is in force while NotesLogic is registered.
        ScopeGuard runLong(Registry::kNoScope);
        Registry::put<NotesLogic>(std::move(d));
    }

    NotesPage *showPage() {
        // Has no parent; as a top-level window it is left to TearDown to delete.
        auto *page = new NotesPage;
        page->resize(1200, 760);
        page->show();
        settle();
        return page;
    }

    // A minute later than the last call.
    DateTime tick() {
        clock.microsSinceEpoch += 60'000'000;
        return clock;
    }

    NotesServiceLogic *notes() { return find<NotesServiceLogic>(); }
    NoteGroupsServiceLogic *groups() { return find<NoteGroupsServiceLogic>(); }
    std::shared_ptr<NoteModel> storedNote(const QString &id) {
        for (auto &n : notes()->allNotes()) {
            if (n->id == id) {
                return n;
            }
        }
        return nullptr;
    }

    // Content and plain text are the same string. Times count from one fixed moment: an
    // updatedMinute of 5 gives 1'700'000'300'000 ms. That lies before the start of the fixture's
    // clock, so a note changed at clock time is newer than one made with a small count.
    static std::shared_ptr<NoteModel> makeNote(const QString &id, const QString &title, const QString &plain,
                                               std::int64_t updatedMinute, const QString &group = QString(),
                                               std::int64_t type = 1) {
        auto n = std::make_shared<NoteModel>();
        n->id = id;
        n->title = title;
        n->content = plain;
        n->plainText = plain;
        n->groupId = group;
        n->type = type;
        n->createdAt = DateTime::fromMillis(1'700'000'000'000, false);
        n->updatedAt = DateTime::fromMillis(1'700'000'000'000 + updatedMinute * 60'000, false);
        return n;
    }
    void addNote(std::shared_ptr<NoteModel> n) { runTask(notes()->addNote(std::move(n))); }
    void addGroup(const QString &id, const QString &name) {
        auto g = std::make_shared<NoteGroupModel>();
        g->id = id;
        g->name = name;
        runTask(groups()->addGroup(g));
    }

    template <class T>
    static T *waitForWidget(const QString &name) {
        // Stays null when the wait runs out, so callers have to check the result. Each top-level
        // widget is tested itself before its children, because findChildren does not include the
        // widget it is called on.
        T *found = nullptr;
        waitUntil(
            [&] {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (auto *t = qobject_cast<T *>(top);
                        t && t->isVisible() && (name.isEmpty() || t->objectName() == name)) {
                        found = t;
                        return true;
                    }
                    for (T *child : top->findChildren<T *>(name)) {
                        if (child->isVisible()) {
                            found = child;
                            return true;
                        }
                    }
                }
                return false;
            },
            30000);
        return found;
    }

    static void choose(BottomSheet *sheet, int entry) {
        // ASSERT leaves only this helper, and the calling test carries on after a failure here.
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->entry(entry), nullptr);
        sheet->entry(entry)->click();
        // Carries out any deleteLater the click has led to, so the sheet may be gone afterwards
        // and its pointer should not be used again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DateTime clock = DateTime::fromMillis(1'750'000'000'000, false);
};

} // namespace tolvex::test
