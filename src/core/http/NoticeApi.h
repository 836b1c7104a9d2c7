#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"

#include <QVariantMap>

namespace tolvex {

class NoticeApi {
public:
    // GET /notice/new: data is the newest notice ("id", "title", "content",
    // "url"), set when the answer is accepted and its "data" is an object
    // with at least one member.
    static QCoro::Task<ServiceResult<QVariantMap>> getNew();
};

} // namespace tolvex
