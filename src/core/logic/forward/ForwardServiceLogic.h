#pragma once

#include "core/logic/forward/ForwardState.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

class Box;

// The port-forward store: box "forwards", keyed by uuid. Never uploads.
class ForwardServiceLogic : public Controller {
public:
    static constexpr const char *kBoxName = "forwards";

    ForwardServiceLogic();

    ForwardState *state = nullptr;

    void onInit() override;

    // The host's forwards, in list order (immediate).
    std::vector<std::shared_ptr<ForwardModel>> getForwardsByHostUUID(const QString &hostId) const;
    // Adds, or replaces the forward with the same uuid.
    QCoro::Task<> addForward(std::shared_ptr<ForwardModel> forward);
    QCoro::Task<> deleteForward(QString uuid);

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openBox();
    void _reload();

    Box *_box = nullptr;
};

} // namespace tolvex
