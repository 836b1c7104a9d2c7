/*
 * Stores notes and shows either all of them, newest first, or the hits of a search or group
 * filter. Both views replace the same list, state->notes, so lookup by id finds only what is shown
 * at the time. Writes go to the box and then await load, which brings back the full list and ends
 * any filter. The box is asked for anew each time rather than remembered in the object.
 */
#include "core/logic/note/NotesServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <algorithm>

namespace tolvex {

namespace {
// Notes updated at the same microsecond keep their box order, because the sort is stable.
void sortNewestFirst(std::vector<std::shared_ptr<NoteModel>> &notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) {
        return a->updatedAt.microsSinceEpoch > b->updatedAt.microsSinceEpoch;
    });
}
} // namespace

NotesServiceLogic::NotesServiceLogic() : state(Registry::put<NotesState>()) {
    // Runs for a copy the registry drops too, so it must not touch this object.
    if (BoxStoreHelper::instance().hasDataFolder()) {
        // The state is handed over as an argument so that the coroutine can go on without this
        // object's fields.
        startDetached(_fullLoad(state));
    }
}

void NotesServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<Box *> NotesServiceLogic::_openBox() {
    return BoxStoreHelper::instance().openBox<NoteModel>(QString::fromLatin1(kBoxName));
}

QCoro::Task<> NotesServiceLogic::_fullLoad(QPointer<NotesState> state) {
    Box *box = co_await _openBox();
    // The state may be destroyed while the box is opening. The QPointer is then null, and this
    // check has to come after the wait to notice it.
    if (!state) {
        co_return;
    }
    auto notes = box->records<NoteModel>();
    sortNewestFirst(notes);
    state->notes.assign(std::move(notes));
}

QCoro::Task<> NotesServiceLogic::load() { return _fullLoad(state); }

std::shared_ptr<NoteModel> NotesServiceLogic::getNoteById(const QString &id) const {
    for (const auto &n : state->notes) {
        if (n->id == id) {
            return n;
        }
    }
    return nullptr;
}

// Reads the box, so notes hidden by a search are included. While the box is not open the result is
// empty.
std::vector<std::shared_ptr<NoteModel>> NotesServiceLogic::allNotes() const {
    Box *box = BoxStoreHelper::instance().openedBox(QString::fromLatin1(kBoxName));
    return box ? box->records<NoteModel>() : std::vector<std::shared_ptr<NoteModel>>{};
}

QCoro::Task<> NotesServiceLogic::addNote(std::shared_ptr<NoteModel> note) {
    Box *box = co_await _openBox();
    co_await box->put(note->id, note);
    co_await load();
    autoSyncCloud();
}

QCoro::Task<> NotesServiceLogic::updateNote(std::shared_ptr<NoteModel> note) {
    Box *box = co_await _openBox();
    // A note hidden by a search still has its stored version raised.
    if (auto stored = box->getRecord<NoteModel>(note->id)) {
        // With 4 stored and 2 passed, 5 is written. A note that is not stored yet keeps the
        // version it was given.
        note->version = stored->version + 1;
    }
    co_await box->put(note->id, note);
    co_await load();
    autoSyncCloud();
}

QCoro::Task<> NotesServiceLogic::deleteNote(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    co_await load();
}

QCoro::Task<> NotesServiceLogic::fetchNotesByKeyword(QString keyword) {
    // An empty keyword means no search, so the full list returns in its sorted order.
    if (keyword.isEmpty()) {
        co_await load();
        co_return;
    }
    Box *box = co_await _openBox();
    std::vector<std::shared_ptr<NoteModel>> found;
    for (auto &n : box->records<NoteModel>()) {
        if (n->title.contains(keyword) || n->plainText.contains(keyword)) {
            found.push_back(std::move(n));
        }
    }
    state->notes.assign(std::move(found));
}

QCoro::Task<> NotesServiceLogic::fetchNotesByGroupId(QString groupId) {
    // Both an empty id and the word "all" stand for no filter, so "all" cannot serve as the id of
    // a real group here.
    if (groupId.isEmpty() || groupId == QLatin1String("all")) {
        co_await load();
        co_return;
    }
    Box *box = co_await _openBox();
    // With nothing stored, the shown list is left as it is instead of being assigned again.
    if (box->isEmpty()) {
        co_return;
    }
    std::vector<std::shared_ptr<NoteModel>> found;
    for (auto &n : box->records<NoteModel>()) {
        if (n->groupId == groupId) {
            found.push_back(std::move(n));
        }
    }
    state->notes.assign(std::move(found));
}

} // namespace tolvex
