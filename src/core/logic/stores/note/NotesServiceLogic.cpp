#include "core/logic/stores/note/NotesServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <algorithm>

namespace tolvex {

NotesServiceLogic::NotesServiceLogic()
    : RecordStore(
          kBoxName, {VersionRule::AboveStored, true, true}, [this]() -> List & { return state->notes; },
          [this](Records notes) { _showNewestFirst(*state, std::move(notes)); }),
      state(Registry::put<NotesState>()) {
    // Runs for a copy the registry drops too, so it must not touch this object.
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(_fullLoad(state));
    }
}

void NotesServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

void NotesServiceLogic::_showNewestFirst(NotesState &state, Records notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) {
        return a->updatedAt.microsSinceEpoch > b->updatedAt.microsSinceEpoch;
    });
    state.notes.assign(std::move(notes));
}

QCoro::Task<> NotesServiceLogic::_fullLoad(QPointer<NotesState> state) {
    Box *box = co_await BoxStoreHelper::instance().openBox<NoteModel>(QString::fromLatin1(kBoxName));
    if (state) {
        _showNewestFirst(*state, box->records<NoteModel>());
    }
}

std::vector<std::shared_ptr<NoteModel>> NotesServiceLogic::allNotes() const { return stored(); }

QCoro::Task<> NotesServiceLogic::fetchNotesByKeyword(QString keyword) {
    if (keyword.isEmpty()) {
        co_await load();
        co_return;
    }
    const auto alive = _alive;
    Box *box = co_await _openBox();
    if (!*alive) {
        co_return;
    }
    std::vector<std::shared_ptr<NoteModel>> found;
    for (auto &n : box->records<NoteModel>()) {
        if (n->title.contains(keyword) || n->plainText.contains(keyword)) {
            found.push_back(std::move(n));
        }
    }
    state->notes.assign(std::move(found));
}

QCoro::Task<> NotesServiceLogic::fetchNotesByGroupId(QString groupId) {
    if (groupId.isEmpty() || groupId == QLatin1String("all")) {
        co_await load();
        co_return;
    }
    const auto alive = _alive;
    Box *box = co_await _openBox();
    if (!*alive || box->isEmpty()) {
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
