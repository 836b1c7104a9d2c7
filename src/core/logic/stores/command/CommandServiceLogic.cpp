#include "core/logic/stores/command/CommandServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/command/CommandViewState.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

namespace {
std::vector<std::shared_ptr<CommandModel>> ofGroup(const Box &box, const QString &groupId) {
    std::vector<std::shared_ptr<CommandModel>> out;
    for (auto &c : box.records<CommandModel>()) {
        if (c->groupId == groupId) {
            out.push_back(std::move(c));
        }
    }
    return out;
}
} // namespace

// Writes of commands leave every stored command shown.
CommandServiceLogic::CommandServiceLogic()
    : Commands(
          kCommandBoxName, {VersionRule::AboveStored, true, true},
          [this]() -> Commands::List & { return state->commands; },
          [this](Commands::Records commands) { _showCommands(std::move(commands)); }),
      CommandGroups(kCommandGroupBoxName, {VersionRule::OwnPlusOne, true, true},
                    [this]() -> CommandGroups::List & { return state->commandGroups; }),
      state(Registry::put<CommandState>()), commandViewState(Registry::put<CommandViewState>()) {}

void CommandServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> CommandServiceLogic::load() {
    const auto alive = Commands::_alive;
    Box *commands = co_await Commands::_openBox();
    if (!*alive) {
        co_return;
    }
    co_await CommandGroups::load();
    if (!*alive) {
        co_return;
    }
    _showCommands(ofGroup(*commands, commandViewState->groupId()));
}

void CommandServiceLogic::_showCommands(std::vector<std::shared_ptr<CommandModel>> commands) {
    commandKeys.assign(makeViewKeys(commands.size()));
    state->commands.assign(std::move(commands));
}

QCoro::Task<> CommandServiceLogic::fetchCommandByGroupId(QString groupId) {
    const auto alive = Commands::_alive;
    Box *box = co_await Commands::_openBox();
    if (!*alive) {
        co_return;
    }
    _showCommands(ofGroup(*box, groupId));
}

std::vector<std::shared_ptr<CommandModel>> CommandServiceLogic::listCommandByGroupId(const QString &groupId) const {
    Box *box = Commands::_openedBox();
    return box ? ofGroup(*box, groupId) : std::vector<std::shared_ptr<CommandModel>>{};
}

std::vector<std::shared_ptr<CommandModel>> CommandServiceLogic::allCommands() const { return Commands::stored(); }

std::shared_ptr<CommandModel> CommandServiceLogic::storedCommand(const QString &id) const {
    Box *box = Commands::_openedBox();
    return box ? box->getRecord<CommandModel>(id) : nullptr;
}

} // namespace tolvex
