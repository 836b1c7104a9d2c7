#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"

namespace tolvex {

// Cloud backup calls.
class SyncApi {
public:
    // POST /synV2/remove/<id> without a body: deletes one cloud backup.
    static QCoro::Task<ServiceReply> removeOneSyncById(QString id);
};

} // namespace tolvex
