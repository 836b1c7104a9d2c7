#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/ActiveStatusModel.h"

#include <memory>

namespace tolvex {

// The one status record; none until the store has loaded.
class ActiveStatusState : public Controller {
public:
    Rx<std::shared_ptr<ActiveStatusModel>> activeStatus;
};

} // namespace tolvex
