#include "core/http/CommandMarketApi.h"

#include "core/model/JsonFields.h"
#include "core/model/RecordFormatError.h"

#include <QDebug>

namespace tolvex {

namespace {

CommandMarketPage readPage(const Json &data) {
    const JsonFields fields("market page", data);
    const auto records = fields.optObjectList("records");
    if (!records) {
        throw RecordFormatError(QStringLiteral("market page: \"records\" must be a list."));
    }
    CommandMarketPage page;
    for (const Json &item : *records) {
        page.records.push_back(CommandMarketModel::fromJson(item));
    }
    if (!page.records.empty()) {
        page.total = fields.integer("total");
    }
    return page;
}

// Built outside the coroutine: GCC 12 cannot keep a braced list in a coroutine frame.
QueryParams pageParams(const CommandMarketPageQuery &query) {
    return {
        {QStringLiteral("current"), QString::number(query.current)},
        {QStringLiteral("size"), QString::number(query.size)},
        {QStringLiteral("share"), QStringLiteral("1")},
        {QStringLiteral("keyword"), query.keyword},
        {QStringLiteral("classId"), QString::number(query.classId)},
    };
}

} // namespace

QCoro::Task<std::optional<QList<CommandMarketClassModel>>> CommandMarketApi::listCommandMarketClass() {
    const HttpService::Answer answer = co_await httpService().get(QStringLiteral("/command-class/list"));
    if (!ServiceReply::of(answer).accepted()) {
        co_return std::nullopt;
    }
    try {
        const Json &data = answerData(answer);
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

QCoro::Task<ServiceResult<CommandMarketPage>> CommandMarketApi::pageCommandMarket(CommandMarketPageQuery query) {
    const HttpService::Answer answer = co_await httpService().get(QStringLiteral("/command/page"), pageParams(query));
    ServiceResult<CommandMarketPage> result(ServiceReply::of(answer));
    if (result.accepted()) {
        result.readWith([&] { return readPage(answerData(answer)); });
    }
    co_return result;
}

QCoro::Task<ServiceReply> CommandMarketApi::useCommandMarket(Json fields) {
    co_return ServiceReply::of(co_await httpService().postJson(QStringLiteral("/command/use"), std::move(fields)));
}

QCoro::Task<ServiceReply> CommandMarketApi::shareCommandMarket(Json fields) {
    if (!fields.is_object()) {
        fields = Json::object();
    }
    fields["share"] = 1;
    co_return ServiceReply::of(co_await httpService().postJson(QStringLiteral("/command"), std::move(fields)));
}

QCoro::Task<ServiceReply> CommandMarketApi::unUseCommandMarket(QString id) {
    co_return ServiceReply::of(
        co_await httpService().postJson(QStringLiteral("/command/unUse/") + HttpService::encode(id)));
}

QCoro::Task<ServiceReply> CommandMarketApi::removeCommandMarket(QString id) {
    co_return ServiceReply::of(
        co_await httpService().postJson(QStringLiteral("/command/delete/") + HttpService::encode(id)));
}

} // namespace tolvex
