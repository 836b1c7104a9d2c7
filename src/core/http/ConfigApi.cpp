#include "core/http/ConfigApi.h"

#include "core/model/JsonFields.h"

namespace tolvex {

QCoro::Task<ServiceResult<NewVersion>> ConfigApi::getNewVersion(int n) {
    const HttpService::Answer answer = co_await httpService().get(QStringLiteral("/versions/") + QString::number(n));
    ServiceResult<NewVersion> result(ServiceReply::of(answer));
    if (result.accepted()) {
        result.readWith([&] {
            const JsonFields fields("version", answerData(answer));
            return NewVersion{fields.integer("versNum"), fields.lenientText("downUrl").value_or(QString()),
                              fields.lenientText("note").value_or(QString())};
        });
    }
    co_return result;
}

} // namespace tolvex
