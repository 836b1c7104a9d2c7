#include "core/http/TermApi.h"

namespace tolvex {

QCoro::Task<HttpService::Answer> TermApi::command(FormFields fields) {
    return httpService().postForm(QStringLiteral("/ai/command"), std::move(fields));
}

} // namespace tolvex
