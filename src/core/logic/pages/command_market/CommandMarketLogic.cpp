#include "core/logic/pages/command_market/CommandMarketLogic.h"
#include "core/model/JsonFields.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/DateFormat.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/http/CommandMarketApi.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"
#include "core/logic/pages/command/CommandParams.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

#include <vector>

namespace tolvex {

namespace {

// Built outside the coroutine: GCC 12 cannot keep a braced JSON list in a coroutine frame.
Json useRequest(const QString &commandId, const QString &syncCommandId) {
    return Json{{"commandId", json::text(commandId)}, {"syncCommandId", json::text(syncCommandId)}};
}

} // namespace

CommandMarketLogic::CommandMarketLogic() {
    userServiceLogic = Registry::put<UserServiceLogic>();
    commandServiceLogic = Registry::put<CommandServiceLogic>();
}

void CommandMarketLogic::onInit() {
    Controller::onInit();
    scrollController.set(0);
    startDetached(loadMoreCommandMarket());
    startDetached(loadCommandMarketClass());
}

QCoro::Task<QList<CommandMarketClassModel>> CommandMarketLogic::fetchClasses() {
    std::optional<QList<CommandMarketClassModel>> classes = co_await CommandMarketApi::listCommandMarketClass();
    if (!classes) {
        showToastFlat(QStringLiteral("失败"), QStringLiteral("命令分类加载失败，请稍后重试"), ToastKind::error);
        co_return QList<CommandMarketClassModel>{};
    }
    co_return std::move(*classes);
}

QCoro::Task<> CommandMarketLogic::loadCommandMarketClass() {
    QPointer<CommandMarketLogic> self(this);
    QList<CommandMarketClassModel> service = co_await fetchClasses();
    if (!self) {
        co_return;
    }
    std::vector<CommandMarketClassModel> row;
    if (!service.isEmpty()) {
        row.push_back({CommandMarketState::kAllClasses, QStringLiteral("全部")});
        row.push_back({CommandMarketState::kOwnUploads, QStringLiteral("我上传的")});
        row.insert(row.end(), service.begin(), service.end());
    }
    state.classes.assign(std::move(row));
}

QCoro::Task<> CommandMarketLogic::loadMoreCommandMarket() {
    if (state.loading()) {
        co_return;
    }
    state.loading.set(true);
    const CommandMarketPageQuery query{state.current(), state.size(), state.keyword(), state.classId()};
    // The controller is run-long in the application; tests drop it while requests are out.
    QPointer<CommandMarketLogic> self(this);
    ServiceResult<CommandMarketPage> reply;
    try {
        reply = co_await CommandMarketApi::pageCommandMarket(query);
    } catch (...) {
        if (self) {
            state.loading.set(false);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    if (reply.accepted()) {
        if (!reply.data) {
            // A page the client cannot read leaves the list as it was.
            qWarning().noquote() << "command market page refused:" << reply.dataError;
        } else if (reply.data->records.empty()) {
            state.records.assign({});
        } else {
            state.records.assign(std::move(reply.data->records));
            state.total.set(reply.data->total.value_or(0));
        }
    }
    state.loading.set(false);
}

void CommandMarketLogic::jumpToPage(int page) {
    if (page <= 0 || page > state.totalPages()) {
        return;
    }
    state.current.set(page);
    state.records.clear();
    startDetached(loadMoreCommandMarket());
}

void CommandMarketLogic::selectByClassId(qint64 id) {
    state.current.set(1);
    state.size.set(CommandMarketState::kPageSize);
    state.classId.set(id);
    startDetached(loadMoreCommandMarket());
}

void CommandMarketLogic::searchCommandMarket(const QString &text) {
    state.keyword.set(text);
    state.current.set(1);
    startDetached(loadMoreCommandMarket());
}

QCoro::Task<CommandMarketLogic::Outcome> CommandMarketLogic::downloadCommand(CommandMarketModel record) {
    if (record.use) {
        co_return Outcome::skipped;
    }
    auto command = std::make_shared<CommandModel>();
    command->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    command->name = record.title;
    command->code = record.content;
    command->codeParams = extractSpecialParams(record.content);
    command->createTime = getCurrentTimeStr();
    command->groupId = QStringLiteral("0");
    command->version = 1;
    command->syncStatus = 0;
    command->share = 0;
    // The local copy is written beside the request; neither waits for the other.
    startDetached(commandServiceLogic->addCommand(command));

    QPointer<CommandMarketLogic> self(this);
    const ServiceReply reply = co_await CommandMarketApi::useCommandMarket(useRequest(record.id, command->id));
    if (reply.accepted()) {
        showToastFlat(QStringLiteral("下载成功"), QStringLiteral("下载成功，可在快捷命令中查看"), ToastKind::success);
        if (self) {
            startDetached(loadMoreCommandMarket());
        }
        co_return Outcome::done;
    }
    if (reply.isEnvelope()) {
        showToastFlat(QStringLiteral("下载失败"), reply.message, ToastKind::error);
        co_return Outcome::refused;
    }
    showToastFlat(QStringLiteral("下载失败"), QStringLiteral("命令市场没有应答，命令已保存在快捷命令中"),
                  ToastKind::error);
    co_return Outcome::noAnswer;
}

QCoro::Task<CommandMarketLogic::Outcome> CommandMarketLogic::removeCommand(CommandMarketModel record) {
    QPointer<CommandMarketLogic> self(this);
    const ServiceReply reply = co_await CommandMarketApi::removeCommandMarket(record.syncCommandId);
    if (reply.accepted()) {
        if (self) {
            startDetached(loadMoreCommandMarket());
        }
        co_return Outcome::done;
    }
    QString text = reply.message;
    if (text.isEmpty()) {
        text = QStringLiteral("命令市场没有删除该命令，请稍后重试");
    }
    showToastFlat(QStringLiteral("删除失败"), text, ToastKind::error);
    co_return reply.isEnvelope() ? Outcome::refused : Outcome::noAnswer;
}

} // namespace tolvex
