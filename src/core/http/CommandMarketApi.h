#pragma once

#include "core/http/HttpService.h"
#include "core/http/ServiceReply.h"
#include "core/model/command_market/CommandMarketClassModel.h"
#include "core/model/command_market/CommandMarketModel.h"

#include <QList>

#include <optional>
#include <vector>

namespace tolvex {

struct CommandMarketPageQuery {
    int current = 1;
    int size = 20;
    QString keyword;
    qint64 classId = 0;
};

// One page of the market.
struct CommandMarketPage {
    std::vector<CommandMarketModel> records;
    std::optional<qint64> total; // not read on an empty page

    bool operator==(const CommandMarketPage &) const = default;
};

// The shared command market.
class CommandMarketApi {
public:
    // GET /command-class/list as categories; nothing on any failure (no answer,
    // "success" not true, an element that does not read).
    static QCoro::Task<std::optional<QList<CommandMarketClassModel>>> listCommandMarketClass();
    // GET /command/page?current&size&share=1&keyword&classId, in this order, each value
    // percent-encoded. data is read when accepted: "records", a list that
    // must read whole, and, when it holds any, the integer "total".
    static QCoro::Task<ServiceResult<CommandMarketPage>> pageCommandMarket(CommandMarketPageQuery query);
    // JSON POST /command/use with commandId, syncCommandId.
    static QCoro::Task<ServiceReply> useCommandMarket(Json fields);
    // JSON POST /command with title, content, share (always 1), classId, syncCommandId.
    static QCoro::Task<ServiceReply> shareCommandMarket(Json fields);
    // POST /command/unUse/<id> without a body.
    static QCoro::Task<ServiceReply> unUseCommandMarket(QString id);
    // POST /command/delete/<id> without a body.
    static QCoro::Task<ServiceReply> removeCommandMarket(QString id);
};

} // namespace tolvex
