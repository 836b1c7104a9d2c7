#pragma once

#include "session/ssh/SshTypes.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tolvex {

// What a session asks the user while it connects or transfers files, given to
// it in its environment. The terminal page's wiring gives the view's dialogs;
// without them a new or changed host key is refused and prompts get no answer.
struct SessionPrompts {
    // One keyboard-interactive prompt: the answer, or none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(KbdIntPrompt prompt)> askPrompt;
    HostKeyVerifier verifyHostKey;
    // A ZMODEM transfer: the folder a received file goes to, the file to send (none when cancelled).
    std::function<QCoro::Task<std::optional<QString>>()> pickFolder;
    std::function<QCoro::Task<std::optional<QString>>()> pickFile;
};

} // namespace tolvex
