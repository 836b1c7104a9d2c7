#pragma once

#include "core/http/HttpService.h"

namespace tolvex {

class NoticeApi {
public:
    // GET /notice/new: data is the newest notice (id, title, content, url).
    static QCoro::Task<HttpService::Answer> getNew();
};

} // namespace tolvex
