#pragma once

#include "core/logic/stores/RecordStore.h"
#include "core/logic/ViewKey.h"
#include "core/logic/stores/command/CommandState.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

class CommandViewState;

// The command store: boxes "commands" and "commandGroups", keyed by id.
class CommandServiceLogic : public Controller, public RecordStore<CommandModel>, public RecordStore<CommandGroupModel> {
public:
    using Commands = RecordStore<CommandModel>;
    using CommandGroups = RecordStore<CommandGroupModel>;

    static constexpr const char *kCommandBoxName = "commands";
    static constexpr const char *kCommandGroupBoxName = "commandGroups";

    CommandServiceLogic();

    CommandState *state = nullptr;
    CommandViewState *commandViewState = nullptr;
    // One fresh key per shown command, replaced with the list.
    RxList<ViewKey> commandKeys;

    void onInit() override;

    // Shows the stored commands of that group, in box order.
    QCoro::Task<> fetchCommandByGroupId(QString groupId);
    // The same selection, returned without changing what is shown (immediate;
    // empty while the box is not open).
    std::vector<std::shared_ptr<CommandModel>> listCommandByGroupId(const QString &groupId) const;
    // Every stored command, whatever is shown (immediate; for the backup).
    std::vector<std::shared_ptr<CommandModel>> allCommands() const;
    // From the commands shown (immediate).
    std::shared_ptr<CommandModel> getCommandById(const QString &id) const { return Commands::getById(id); }
    // The stored command, whatever is shown (immediate; null while the box is not open).
    std::shared_ptr<CommandModel> storedCommand(const QString &id) const;
    // The three below leave every stored command shown.
    QCoro::Task<> addCommand(std::shared_ptr<CommandModel> command) { return Commands::add(std::move(command)); }
    // Raises the version over the stored record's, also when it is not shown.
    QCoro::Task<> updateCommand(std::shared_ptr<CommandModel> command) { return Commands::update(std::move(command)); }
    QCoro::Task<> deleteCommand(QString id) { return Commands::remove(std::move(id)); }

    QCoro::Task<> addCommandGroup(std::shared_ptr<CommandGroupModel> group) {
        return CommandGroups::add(std::move(group));
    }
    // Raises the given record's own version by one.
    QCoro::Task<> updateCommandGroup(std::shared_ptr<CommandGroupModel> group) {
        return CommandGroups::update(std::move(group));
    }
    // The group's commands stay stored.
    QCoro::Task<> deleteCommandGroup(QString id) { return CommandGroups::remove(std::move(id)); }

    // Every command group, then the commands of the panel's group.
    QCoro::Task<> load();

private:
    void _showCommands(std::vector<std::shared_ptr<CommandModel>> commands);
};

} // namespace tolvex
