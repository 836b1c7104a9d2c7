#pragma once

#include "view/desktop/term/HostKeyDialog.h"
#include "view/desktop/term/PromptDialog.h"
#include "session/term/SessionPrompts.h"

namespace tolvex {

// The connection dialogs as a session's prompts: the host key, a
// keyboard-interactive prompt, the ZMODEM file pickers.
SessionPrompts sessionDialogs();

} // namespace tolvex
