#include "core/http/SyncApi.h"

namespace tolvex {

QCoro::Task<HttpService::Answer> SyncApi::removeOneSyncById(QString id) {
    return httpService().postJson(QStringLiteral("/synV2/remove/") + HttpService::encode(id));
}

} // namespace tolvex
