#include "core/http/NoticeApi.h"

namespace tolvex {

QCoro::Task<HttpService::Answer> NoticeApi::getNew() { return httpService().get(QStringLiteral("/notice/new")); }

} // namespace tolvex
