#pragma once

#include "core/common/registry/Controller.h"

namespace tolvex {

// Registered by the home window; pages look it up, so it exists before them.
class HomeLogic : public Controller {
    Q_OBJECT
};

} // namespace tolvex
