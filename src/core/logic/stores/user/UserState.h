#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"
#include "core/model/UserModel.h"

#include <memory>

namespace tolvex {

// The logged-in user, or none while logged out.
class UserState : public Controller {
public:
    Rx<std::shared_ptr<UserModel>> user;
};

} // namespace tolvex
