#pragma once

#include "view/desktop/term/HostKeyDialog.h"
#include "view/desktop/term/PromptDialog.h"

namespace tolvex {

// Installs the connection dialogs as the sessions' prompts.
void installSessionPrompts();

} // namespace tolvex
