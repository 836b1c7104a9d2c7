#include "core/logic/stores/forward/ForwardServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

ForwardServiceLogic::ForwardServiceLogic()
    : RecordStore(kBoxName, {VersionRule::None, false, false}, [this]() -> List & { return state->forwards; }),
      state(Registry::put<ForwardState>()) {}

void ForwardServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

std::vector<std::shared_ptr<ForwardModel>> ForwardServiceLogic::getForwardsByHostUUID(const QString &hostId) const {
    std::vector<std::shared_ptr<ForwardModel>> out;
    for (const auto &f : state->forwards) {
        if (f->hostUUID == hostId) {
            out.push_back(f);
        }
    }
    return out;
}

} // namespace tolvex
