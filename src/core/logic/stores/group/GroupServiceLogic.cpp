#include "core/logic/stores/group/GroupServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

GroupServiceLogic::GroupServiceLogic()
    : RecordStore(
          kBoxName, {VersionRule::AboveStored, true, true}, [this]() -> List & { return state->groups; },
          [this](Records groups) {
              GroupState::sortGroups(groups);
              state->groups.assign(std::move(groups));
          }),
      state(Registry::put<GroupState>()), hostServiceLogic(Registry::put<HostServiceLogic>()) {}

void GroupServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

} // namespace tolvex
