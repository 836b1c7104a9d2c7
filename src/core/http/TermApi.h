#pragma once

#include "core/http/HttpService.h"

namespace tolvex {

// The assistant's command proposals for the terminal.
class TermApi {
public:
    // Form POST /ai/command with cmd: the question built by the terminal view.
    static QCoro::Task<HttpService::Answer> command(FormFields fields);
};

} // namespace tolvex
