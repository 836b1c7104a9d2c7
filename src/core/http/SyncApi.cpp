#include "core/http/SyncApi.h"

namespace tolvex {

QCoro::Task<ServiceReply> SyncApi::removeOneSyncById(QString id) {
    co_return ServiceReply::of(
        co_await httpService().postJson(QStringLiteral("/synV2/remove/") + HttpService::encode(id)));
}

} // namespace tolvex
