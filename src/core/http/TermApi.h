#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"
#include "core/logic/pages/ai/AssistantAnswer.h"

namespace tolvex {

// The assistant's command proposals for the terminal.
class TermApi {
public:
    // Form POST /ai/command with cmd: the question built by the terminal view.
    // data is the command proposed in the whole answer taken as text, found
    // in any answer whatever its envelope says.
    static QCoro::Task<ServiceResult<AssistantAnswer::Command>> command(FormFields fields);
};

} // namespace tolvex
