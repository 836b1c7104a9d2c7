#include "core/common/util/AutoSyncCloud.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/http/HttpService.h"

namespace tolvex {

void autoSyncCloud() {
    auto *client = Registry::tryFind<HttpService>();
    if (!client || client->backup().syncTime() != 2) {
        return;
    }
    startDetached(client->autoSync());
}

} // namespace tolvex
