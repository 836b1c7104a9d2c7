#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/tunnel/ForwardModel.h"

#include <memory>

namespace tolvex {

// Every port forward, in box key order (by uuid).
class ForwardState : public Controller {
public:
    RxList<std::shared_ptr<ForwardModel>> forwards;
};

} // namespace tolvex
