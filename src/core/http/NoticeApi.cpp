#include "core/http/NoticeApi.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tolvex {

QCoro::Task<ServiceResult<QVariantMap>> NoticeApi::getNew() {
    const HttpService::Answer answer = co_await httpService().get(QStringLiteral("/notice/new"));
    ServiceResult<QVariantMap> result(ServiceReply::of(answer));
    const Json &data = answerData(answer);
    if (result.accepted() && data.is_object() && !data.empty()) {
        result.data = QJsonDocument::fromJson(QByteArray::fromStdString(data.dump())).object().toVariantMap();
    }
    co_return result;
}

} // namespace tolvex
