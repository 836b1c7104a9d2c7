#pragma once

#include "core/http/HttpService.h"
#include "core/model/command_market/CommandMarketClassModel.h"

#include <QList>

#include <optional>

namespace tolvex {

struct CommandMarketPageQuery {
    int current = 1;
    int size = 20;
    QString keyword;
    qint64 classId = 0;
};

// The shared command market.
class CommandMarketApi {
public:
    // GET /command-class/list as categories; nothing on any failure (no answer,
    // "success" not true, an element that does not read).
    static QCoro::Task<std::optional<QList<CommandMarketClassModel>>> listCommandMarketClass();
    // GET /command/page?current&size&share=1&keyword&classId, in this order, each value
    // percent-encoded: data holds records and total.
    static QCoro::Task<HttpService::Answer> pageCommandMarket(CommandMarketPageQuery query);
    // JSON POST /command/use with commandId, syncCommandId.
    static QCoro::Task<HttpService::Answer> useCommandMarket(Json fields);
    // JSON POST /command with title, content, share (always 1), classId, syncCommandId.
    static QCoro::Task<HttpService::Answer> shareCommandMarket(Json fields);
    // POST /command/unUse/<id> without a body.
    static QCoro::Task<HttpService::Answer> unUseCommandMarket(QString id);
    // POST /command/delete/<id> without a body.
    static QCoro::Task<HttpService::Answer> removeCommandMarket(QString id);
};

} // namespace tolvex
