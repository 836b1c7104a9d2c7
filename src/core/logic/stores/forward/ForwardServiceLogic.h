#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/stores/forward/ForwardState.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

// The port-forward store: box "forwards", keyed by uuid. Never uploads.
class ForwardServiceLogic : public Controller, public RecordStore<ForwardModel, &ForwardModel::uuid> {
public:
    static constexpr const char *kBoxName = "forwards";

    ForwardServiceLogic();

    ForwardState *state = nullptr;

    void onInit() override;

    // The host's forwards, in list order (immediate).
    std::vector<std::shared_ptr<ForwardModel>> getForwardsByHostUUID(const QString &hostId) const;
    // Adds, or replaces the forward with the same uuid.
    QCoro::Task<> addForward(std::shared_ptr<ForwardModel> forward) { return add(std::move(forward)); }
    QCoro::Task<> deleteForward(QString uuid) { return remove(std::move(uuid)); }
};

} // namespace tolvex
