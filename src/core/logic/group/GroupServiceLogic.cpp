/*
 * Keeps host groups in a box and shows them in the order set by GroupState::sortGroups. Each write
 * waits for the box, stores or deletes by id, and rebuilds the sorted list through _reload.
 * Lookups go through the shown list, not the box.
 */
#include "core/logic/group/GroupServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

GroupServiceLogic::GroupServiceLogic()
    : state(Registry::put<GroupState>()), hostServiceLogic(Registry::put<HostServiceLogic>()) {}

void GroupServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> GroupServiceLogic::load() {
    co_await _openBox();
    _reload();
}

QCoro::Task<Box *> GroupServiceLogic::_openBox() {
    if (!_box) {
        _box = co_await BoxStoreHelper::instance().openBox<GroupModel>(QString::fromLatin1(kBoxName));
    }
    co_return _box;
}

void GroupServiceLogic::_reload() {
    auto groups = _box->records<GroupModel>();
    // Sorted while still a local vector, so the shown list goes straight from one sorted state to
    // the next.
    GroupState::sortGroups(groups);
    state->groups.assign(std::move(groups));
}

std::shared_ptr<GroupModel> GroupServiceLogic::getGroupById(const QString &id) const {
    for (const auto &g : state->groups) {
        if (g->id == id) {
            return g;
        }
    }
    return nullptr;
}

QCoro::Task<> GroupServiceLogic::addGroup(std::shared_ptr<GroupModel> group) {
    Box *box = co_await _openBox();
    co_await box->put(group->id, group);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> GroupServiceLogic::updateGroup(std::shared_ptr<GroupModel> group) {
    Box *box = co_await _openBox();
    if (auto stored = box->getRecord<GroupModel>(group->id)) {
        // The stored version is the base, whatever the caller's copy holds: 7 stored and 4 passed
        // gives 8. A group not yet stored keeps its own version.
        group->version = stored->version + 1;
    }
    co_await box->put(group->id, group);
    _reload();
    autoSyncCloud();
}

QCoro::Task<> GroupServiceLogic::deleteGroup(QString id) {
    Box *box = co_await _openBox();
    co_await box->deleteKey(id);
    _reload();
}

} // namespace tolvex
