#pragma once

#include "core/logic/group/GroupState.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tolvex {

class Box;
class HostServiceLogic;

// The host-group store: box "groups", keyed by id.
class GroupServiceLogic : public Controller {
public:
    static constexpr const char *kBoxName = "groups";

    GroupServiceLogic();

    GroupState *state = nullptr;
    HostServiceLogic *hostServiceLogic = nullptr;

    void onInit() override;

    std::shared_ptr<GroupModel> getGroupById(const QString &id) const;
    QCoro::Task<> addGroup(std::shared_ptr<GroupModel> group);
    QCoro::Task<> updateGroup(std::shared_ptr<GroupModel> group);
    // Hosts of the group are left as they are.
    QCoro::Task<> deleteGroup(QString id);

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();
    void _reload();

    Box *_box = nullptr;
};

} // namespace tolvex
