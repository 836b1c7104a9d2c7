#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/command/CommandModel.h"

#include <QString>

#include <memory>

namespace tolvex {

// The command panel's selection; "0" is the root group.
class CommandViewState : public Controller {
public:
    Rx<std::shared_ptr<CommandModel>> editCommand;
    Rx<std::shared_ptr<CommandModel>> selectedCommand;
    Rx<int> tabIndex{0};
    Rx<QString> groupId{QStringLiteral("0")};
    Rx<QString> groupName;
};

} // namespace tolvex
