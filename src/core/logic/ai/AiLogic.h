#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"

namespace tolvex {

class AiState {
public:
    Rx<bool> panelVisible{false};  // shows the floating assistant panel
    Rx<bool> dockedRight{false};   // places the panel at the right-hand side
};

// The assistant's controller; registering it only creates its state.
class AiLogic : public Controller {
    Q_OBJECT
public:
    AiState state;
};

} // namespace tolvex
