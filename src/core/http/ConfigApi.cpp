#include "core/http/ConfigApi.h"

namespace tolvex {

QCoro::Task<HttpService::Answer> ConfigApi::getNewVersion(int n) {
    return httpService().get(QStringLiteral("/versions/") + QString::number(n));
}

} // namespace tolvex
