#include "core/http/CommandMarketApi.h"
#include "core/http/AnswerEnvelope.h"


#include <QDebug>

namespace tolvex {

QCoro::Task<std::optional<QList<CommandMarketClassModel>>> CommandMarketApi::listCommandMarketClass() {
    const HttpService::Answer answer = co_await httpService().get(QStringLiteral("/command-class/list"));
    if (!AnswerEnvelope::succeeded(answer)) {
        co_return std::nullopt;
    }
    try {
        const Json &data = answer->at("data");
        if (!data.is_array()) {
            throw std::invalid_argument("data is not a list");
        }
        QList<CommandMarketClassModel> classes;
        for (const Json &element : data) {
            classes.append(CommandMarketClassModel::fromJson(element));
        }
        co_return classes;
    } catch (const std::exception &e) {
        qDebug().noquote() << "command classes:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<HttpService::Answer> CommandMarketApi::pageCommandMarket(CommandMarketPageQuery query) {
    return httpService().get(QStringLiteral("/command/page"),
                             {
                                 {QStringLiteral("current"), QString::number(query.current)},
                                 {QStringLiteral("size"), QString::number(query.size)},
                                 {QStringLiteral("share"), QStringLiteral("1")},
                                 {QStringLiteral("keyword"), query.keyword},
                                 {QStringLiteral("classId"), QString::number(query.classId)},
                             });
}

QCoro::Task<HttpService::Answer> CommandMarketApi::useCommandMarket(Json fields) {
    return httpService().postJson(QStringLiteral("/command/use"), std::move(fields));
}

QCoro::Task<HttpService::Answer> CommandMarketApi::shareCommandMarket(Json fields) {
    if (!fields.is_object()) {
        fields = Json::object();
    }
    fields["share"] = 1;
    return httpService().postJson(QStringLiteral("/command"), std::move(fields));
}

QCoro::Task<HttpService::Answer> CommandMarketApi::unUseCommandMarket(QString id) {
    return httpService().postJson(QStringLiteral("/command/unUse/") + HttpService::encode(id));
}

QCoro::Task<HttpService::Answer> CommandMarketApi::removeCommandMarket(QString id) {
    return httpService().postJson(QStringLiteral("/command/delete/") + HttpService::encode(id));
}

} // namespace tolvex
