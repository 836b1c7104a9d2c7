#include "core/logic/stores/host/HostServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/storage/BoxStoreHelper.h"

#include <algorithm>

namespace tolvex {

HostServiceLogic::HostServiceLogic()
    : RecordStore(kBoxName, {VersionRule::AboveStored, true, false}, [this]() -> List & { return state->hosts; }),
      state(Registry::put<HostState>()) {}

void HostServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

std::vector<std::shared_ptr<HostModel>> HostServiceLogic::fetchHostByGroupIdAndKeyword(const QString &groupId,
                                                                                       const QString &keyword) const {
    std::vector<std::shared_ptr<HostModel>> out;
    Box *box = _openedBox();
    if (!box) {
        return out;
    }
    for (auto &h : box->records<HostModel>()) {
        const bool inGroup = groupId.isEmpty() || h->groupId == groupId;
        const bool matches = keyword.isEmpty() || h->name.contains(keyword) || h->ipAddress.contains(keyword) ||
                             (h->remark && h->remark->contains(keyword));
        if (inGroup && matches) {
            out.push_back(std::move(h));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const auto &a, const auto &b) { return a->order.value_or(0) < b->order.value_or(0); });
    return out;
}

} // namespace tolvex
