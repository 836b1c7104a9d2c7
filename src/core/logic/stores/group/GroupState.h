#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/GroupModel.h"

#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

// Every host group, ascending by the pinyin sort key of its name.
class GroupState : public Controller {
public:
    RxList<std::shared_ptr<GroupModel>> groups;

    // The name's pinyin, lower-cased: 测试组 gives "ceshizu".
    static QString getSortKey(const GroupModel &group);
    // Stable: groups with equal keys keep their box order.
    static void sortGroups(std::vector<std::shared_ptr<GroupModel>> &groups);
};

} // namespace tolvex
