#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/HostModel.h"

#include <memory>

namespace tolvex {

// Every stored host, in box key order.
class HostState : public Controller {
public:
    RxList<std::shared_ptr<HostModel>> hosts;
};

} // namespace tolvex
