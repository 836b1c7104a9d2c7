#include "core/http/TermApi.h"

namespace tolvex {

QCoro::Task<ServiceResult<AssistantAnswer::Command>> TermApi::command(FormFields fields) {
    const HttpService::Answer answer =
        co_await httpService().postForm(QStringLiteral("/ai/command"), std::move(fields));
    ServiceResult<AssistantAnswer::Command> result(ServiceReply::of(answer));
    if (answer) {
        result.readWith([&] { return AssistantAnswer::proposedCommand(*answer); });
    }
    co_return result;
}

} // namespace tolvex
