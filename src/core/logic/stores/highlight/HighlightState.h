#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/HighlightModel.h"

#include <memory>

namespace tolvex {

// Every terminal highlight rule, in box key order (by id).
class HighlightState : public Controller {
public:
    RxList<std::shared_ptr<HighlightModel>> highlights;
};

} // namespace tolvex
