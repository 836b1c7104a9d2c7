#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"

#include <memory>

namespace tolvex {

// The commands shown (one group's after a selection, every command after an
// add, update or delete) and every command group, in box key order.
class CommandState : public Controller {
public:
    RxList<std::shared_ptr<CommandModel>> commands;
    RxList<std::shared_ptr<CommandGroupModel>> commandGroups;
};

} // namespace tolvex
