#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/group/GroupState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

class HostServiceLogic;

// The host-group store: box "groups", keyed by id, listed by the names' pinyin.
class GroupServiceLogic : public Controller, public RecordStore<GroupModel> {
public:
    static constexpr const char *kBoxName = "groups";

    GroupServiceLogic();

    GroupState *state = nullptr;
    HostServiceLogic *hostServiceLogic = nullptr;

    void onInit() override;

    std::shared_ptr<GroupModel> getGroupById(const QString &id) const { return getById(id); }
    QCoro::Task<> addGroup(std::shared_ptr<GroupModel> group) { return add(std::move(group)); }
    QCoro::Task<> updateGroup(std::shared_ptr<GroupModel> group) { return update(std::move(group)); }
    // Hosts of the group are left as they are.
    QCoro::Task<> deleteGroup(QString id) { return remove(std::move(id)); }
};

} // namespace tolvex
