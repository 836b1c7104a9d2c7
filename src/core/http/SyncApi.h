#pragma once

#include "core/http/HttpService.h"

namespace tolvex {

// Cloud backup calls.
class SyncApi {
public:
    // POST /synV2/remove/<id> without a body: deletes one cloud backup.
    static QCoro::Task<HttpService::Answer> removeOneSyncById(QString id);
};

} // namespace tolvex
