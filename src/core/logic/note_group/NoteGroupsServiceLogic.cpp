/*
 * Keeps note groups in a box opened on first use and copies them to state->noteGroups after each
 * write, in the order the box gives them. Adding and updating start the cloud sync call only after
 * the box and the list are both current.
 */
#include "core/logic/note_group/NoteGroupsServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

NoteGroupsServiceLogic::NoteGroupsServiceLogic() : state(Registry::put<NoteGroupsState>()) {}

void NoteGroupsServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> NoteGroupsServiceLogic::load() {
    // Has to finish before _reload, which dereferences _box without a check.
    co_await _openBox();
    _reload();
}

QCoro::Task<Box *> NoteGroupsServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<NoteGroupModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

void NoteGroupsServiceLogic::_reload() { state->noteGroups.assign(_box->records<NoteGroupModel>()); }

// Searches the loaded list, so a group is found only after a reload has brought it in; otherwise
// the result is null.
std::shared_ptr<NoteGroupModel> NoteGroupsServiceLogic::getGroupById(const QString &id) const {
    for (const auto &g : state->noteGroups) {
        if (g->id == id) {
            return g;
        }
    }
    return nullptr;
}

QCoro::Task<> NoteGroupsServiceLogic::addGroup(std::shared_ptr<NoteGroupModel> group) {
    Box *box = co_await _openBox();
    co_await box->put(group->id, group);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> NoteGroupsServiceLogic::updateGroup(std::shared_ptr<NoteGroupModel> group) {
    Box *box = co_await _openBox();
    if (auto stored = box->getRecord<NoteGroupModel>(group->id)) {
        // Raises the stored version, not the caller's: 6 stored and 6 or 2 passed both give 7.
        // With no stored group the version is left alone.
        group->version = stored->version + 1;
    }
    co_await box->put(group->id, group);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> NoteGroupsServiceLogic::deleteGroup(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    _reload();
}

} // namespace tolvex
