#include "core/logic/pages/command/CommandLogic.h"
#include "core/logic/pages/command_market/CommandMarketLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/DateFormat.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/http/CommandMarketApi.h"
#include "core/logic/pages/command/CommandParams.h"
#include "core/logic/stores/command/CommandServiceLogic.h"
#include "core/logic/stores/user/UserServiceLogic.h"

#include <QUuid>

namespace tolvex {

namespace {

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

UserServiceLogic *users() {
    if (auto *found = Registry::tryFind<UserServiceLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<UserServiceLogic>();
}

} // namespace

CommandLogic::CommandLogic() : CommandLogic(Dependencies{}) {}

CommandLogic::CommandLogic(Dependencies dependencies) : _dependencies(std::move(dependencies)) {}

CommandLogic::CategorySource CommandLogic::marketCategories() {
    // The market controller's list, loaded once when it was first registered
    // (by the market page or the command panel); without the two filter
    // entries the market puts in front of a non-empty list.
    return []() -> QCoro::Task<QList<CommandMarketClassModel>> {
        QList<CommandMarketClassModel> out;
        if (auto *market = Registry::tryFind<CommandMarketLogic>()) {
            const auto &classes = market->state.classes();
            for (std::size_t i = 2; i < classes.size(); ++i) {
                out << classes[i];
            }
        }
        co_return out;
    };
}

std::function<void()> CommandLogic::reloadOpenMarket() {
    return [] {
        if (auto *market = Registry::tryFind<CommandMarketLogic>()) {
            startDetached(market->loadMoreCommandMarket());
        }
    };
}

CommandLogic *CommandLogic::instance() {
    if (auto *found = Registry::tryFind<CommandLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<CommandLogic>();
}

CommandServiceLogic *CommandLogic::store() {
    if (auto *found = Registry::tryFind<CommandServiceLogic>()) {
        return found;
    }
    ScopeGuard runLong(Registry::kNoScope);
    return Registry::put<CommandServiceLogic>();
}

QCoro::Task<> CommandLogic::enterGroup(QString id, QString name) {
    state.groupId = id;
    state.groupName = name;
    co_await store()->fetchCommandByGroupId(id);
}

QCoro::Task<> CommandLogic::reloadEnteredGroup() { co_await store()->fetchCommandByGroupId(state.groupId()); }

QCoro::Task<> CommandLogic::saveGroup(std::shared_ptr<CommandGroupModel> editing, QString name) {
    if (editing) {
        auto renamed = std::make_shared<CommandGroupModel>(*editing);
        renamed->name = name;
        co_await store()->updateCommandGroup(renamed);
        co_return;
    }
    auto group = std::make_shared<CommandGroupModel>();
    group->id = newId();
    group->name = name;
    group->createTime = getCurrentTimeStr();
    group->version = 1;
    group->syncStatus = 0;
    co_await store()->addCommandGroup(group);
}

bool CommandLogic::deleteGroup(const QString &id) {
    if (!store()->listCommandByGroupId(id).empty()) {
        return false;
    }
    startDetached(store()->deleteCommandGroup(id));
    return true;
}

QCoro::Task<> CommandLogic::saveCommand(QString name, QString code, QString groupId) {
    const std::shared_ptr<CommandModel> editing = state.editCommand();
    if (editing) {
        auto edited = std::make_shared<CommandModel>(*editing);
        edited->name = name;
        edited->code = code;
        edited->codeParams = extractSpecialParams(code);
        edited->groupId = groupId;
        co_await store()->updateCommand(edited);
    } else {
        auto command = std::make_shared<CommandModel>();
        command->id = newId();
        command->name = name;
        command->code = code;
        command->codeParams = extractSpecialParams(code);
        command->groupId = groupId;
        command->createTime = getCurrentTimeStr();
        command->version = 1;
        command->syncStatus = 0;
        command->share = 0;
        co_await store()->addCommand(command);
    }
    co_await reloadEnteredGroup();
}

bool CommandLogic::canShare() const {
    if (users()->isLogin()) {
        return true;
    }
    showToastFlat(QStringLiteral("分享失败"), QStringLiteral("你还未登录，请登录之后分享命令"), ToastKind::error);
    return false;
}

QCoro::Task<bool> CommandLogic::shareCommand(std::shared_ptr<CommandModel> command, qint64 classId) {
    nlohmann::ordered_json body;
    body["title"] = command->name.toStdString();
    body["content"] = command->code.toStdString();
    body["share"] = 1;
    body["classId"] = classId;
    body["syncCommandId"] = command->id.toStdString();
    const ServiceReply reply = co_await CommandMarketApi::shareCommandMarket(Json(body));
    if (reply.accepted()) {
        co_await markShared(command->id);
        showToastFlat(QStringLiteral("分享成功"), QStringLiteral("恭喜你已经成功分享到命令市场"), ToastKind::success);
        if (_dependencies.shared) {
            _dependencies.shared();
        }
        co_return true;
    }
    showToastFlat(QStringLiteral("分享失败"),
                  !reply.message.isEmpty() ? reply.message
                  : reply.answered()       ? QStringLiteral("命令市场没有接受这条命令")
                                           : QStringLiteral("无法连接命令市场，请稍后重试"),
                  ToastKind::error);
    co_return false;
}

QCoro::Task<> CommandLogic::deleteCommand(std::shared_ptr<CommandModel> command) {
    if (!users()->isLogin()) {
        showToastFlat(QStringLiteral("删除失败"), QStringLiteral("请先登录，再进行删除命令操作"), ToastKind::warning);
        co_return;
    }
    const QString id = command->id;
    const std::shared_ptr<CommandModel> kept = store()->storedCommand(id);
    const bool shared = (kept ? kept->share : command->share) != 0;
    co_await store()->deleteCommand(id);
    co_await reloadEnteredGroup();
    if (!shared) {
        co_return; // the market never had it: nothing to withdraw
    }
    const ServiceReply reply = co_await CommandMarketApi::unUseCommandMarket(id);
    if (!reply.accepted()) {
        showToastFlat(QStringLiteral("删除失败"),
                      QStringLiteral("命令已在本地删除，但命令市场未能撤回") +
                          (reply.message.isEmpty() ? QString() : QStringLiteral("：") + reply.message),
                      ToastKind::error);
    }
}

QCoro::Task<> CommandLogic::markShared(QString id) {
    const std::shared_ptr<CommandModel> kept = store()->storedCommand(id);
    if (!kept || kept->share != 0) {
        co_return;
    }
    auto marked = std::make_shared<CommandModel>(*kept);
    marked->share = 1;
    co_await store()->updateCommand(marked);
}

} // namespace tolvex
