#include "core/common/util/AutoSyncCloud.h"

#include "core/common/util/Task.h"
#include "core/http/HttpService.h"

namespace tolvex {

namespace {
SyncTimeReader &reader() {
    static SyncTimeReader r;
    return r;
}
} // namespace

SyncTimeReader setSyncTimeReader(SyncTimeReader r) {
    SyncTimeReader previous = std::move(reader());
    reader() = std::move(r);
    return previous;
}

void autoSyncCloud() {
    const std::optional<int> syncTime = reader() ? reader()() : std::nullopt;
    if (syncTime != 2 || !HttpService::hasShared()) {
        return;
    }
    startDetached(httpService().autoSync());
}

} // namespace tolvex
