#pragma once

#include "core/common/registry/Controller.h"

namespace tolvex {

// The login page's state: the forms keep their input in their own widgets.
class LoginState : public Controller {};

} // namespace tolvex
