/*
 * Holds commands and their groups in two boxes, each opened on first use and then remembered. What
 * is shown lives in CommandState and is replaced as a whole: commands pass through _showCommands,
 * groups through _reloadGroups. The first load narrows the commands to the group held in the view
 * state, while writes put the full list back. Immediate reads that must ignore this narrowing go
 * to the box instead of the state.
 */
#include "core/logic/command/CommandServiceLogic.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/AutoSyncCloud.h"
#include "core/common/util/Task.h"
#include "core/logic/command/CommandViewState.h"
#include "core/storage/BoxStoreHelper.h"

namespace tolvex {

namespace {
// Matches the group id exactly and keeps box order. An empty groupId gets no special treatment
// here, so it does not stand for all commands.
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

CommandServiceLogic::CommandServiceLogic()
    : state(Registry::put<CommandState>()), commandViewState(Registry::put<CommandViewState>()) {}

// The load runs detached, so the lists may still be unfilled when this returns.
void CommandServiceLogic::onInit() {
    if (BoxStoreHelper::instance().hasDataFolder()) {
        startDetached(load());
    }
}

QCoro::Task<> CommandServiceLogic::load() {
    Box *commands = co_await _openCommandBox();
    // Awaited for its effect, not its result: it sets _commandGroupBox, which _reloadGroups
    // dereferences without a check.
    co_await _openCommandGroupBox();
    _reloadGroups();
    _showCommands(ofGroup(*commands, commandViewState->groupId()));
}

QCoro::Task<Box *> CommandServiceLogic::_openCommandBox() {
    if (!_commandBox) {
        _commandBox =
            co_await BoxStoreHelper::instance().openBox<CommandModel>(QString::fromLatin1(kCommandBoxName));
    }
    co_return _commandBox;
}

QCoro::Task<Box *> CommandServiceLogic::_openCommandGroupBox() {
    if (!_commandGroupBox) {
        _commandGroupBox = co_await BoxStoreHelper::instance().openBox<CommandGroupModel>(
            QString::fromLatin1(kCommandGroupBoxName));
    }
    co_return _commandGroupBox;
}

void CommandServiceLogic::_showCommands(std::vector<std::shared_ptr<CommandModel>> commands) {
    // Must come before the move below, since the count of keys is taken from the list that is
    // about to be given away.
    commandKeys.assign(makeViewKeys(commands.size()));
    state->commands.assign(std::move(commands));
}

void CommandServiceLogic::_reloadGroups() { state->commandGroups.assign(_commandGroupBox->records<CommandGroupModel>()); }

QCoro::Task<> CommandServiceLogic::fetchCommandByGroupId(QString groupId) {
    Box *box = co_await _openCommandBox();
    _showCommands(ofGroup(*box, groupId));
}

std::vector<std::shared_ptr<CommandModel>> CommandServiceLogic::listCommandByGroupId(const QString &groupId) const {
    // This method cannot wait for a box to open, so it falls back to one already opened through
    // the helper. If there is none either, the answer is an empty list.
    Box *box = _commandBox ? _commandBox : BoxStoreHelper::instance().openedBox(QString::fromLatin1(kCommandBoxName));
    return box ? ofGroup(*box, groupId) : std::vector<std::shared_ptr<CommandModel>>{};
}

std::vector<std::shared_ptr<CommandModel>> CommandServiceLogic::allCommands() const {
    Box *box = _commandBox ? _commandBox : BoxStoreHelper::instance().openedBox(QString::fromLatin1(kCommandBoxName));
    return box ? box->records<CommandModel>() : std::vector<std::shared_ptr<CommandModel>>{};
}

std::shared_ptr<CommandModel> CommandServiceLogic::getCommandById(const QString &id) const {
    for (const auto &c : state->commands) {
        if (c->id == id) {
            return c;
        }
    }
    return nullptr;
}

QCoro::Task<> CommandServiceLogic::addCommand(std::shared_ptr<CommandModel> command) {
    Box *box = co_await _openCommandBox();
    co_await box->put(command->id, command);
    _showCommands(box->records<CommandModel>());
    autoSyncCloud();
}

QCoro::Task<> CommandServiceLogic::updateCommand(std::shared_ptr<CommandModel> command) {
    Box *box = co_await _openCommandBox();
    // The stored record holds the version even when the shown list is filtered.
    if (auto stored = box->getRecord<CommandModel>(command->id)) {
        // With version 5 stored, a passed record that says 2 is written as 6. If nothing is stored
        // under the id, the passed version stays as it is and the put adds the record.
        command->version = stored->version + 1;
    }
    co_await box->put(command->id, command);
    _showCommands(box->records<CommandModel>());
    autoSyncCloud();
}

QCoro::Task<> CommandServiceLogic::deleteCommand(QString id) {
    Box *box = co_await _openCommandBox();
    co_await box->deleteKey(id);
    _showCommands(box->records<CommandModel>());
}

QCoro::Task<> CommandServiceLogic::addCommandGroup(std::shared_ptr<CommandGroupModel> group) {
    Box *box = co_await _openCommandGroupBox();
    co_await box->put(group->id, group);
    _reloadGroups();
    autoSyncCloud();
}

QCoro::Task<> CommandServiceLogic::updateCommandGroup(std::shared_ptr<CommandGroupModel> group) {
    Box *box = co_await _openCommandGroupBox();
    // The passed object itself is changed, so passing it again goes on counting: 1 becomes 2, then
    // 3. The stored group is not consulted.
    group->version += 1;
    co_await box->put(group->id, group);
    _reloadGroups();
    autoSyncCloud();
}

QCoro::Task<> CommandServiceLogic::deleteCommandGroup(QString id) {
    Box *box = co_await _openCommandGroupBox();
    co_await box->deleteKey(id);
    _reloadGroups();
}

} // namespace tolvex
