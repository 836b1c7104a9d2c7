#pragma once

#include "core/logic/ViewKey.h"
#include "core/logic/command/CommandState.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace tolvex {

class Box;
class CommandViewState;

// The command store: boxes "commands" and "commandGroups", keyed by id.
class CommandServiceLogic : public Controller {
public:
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
    std::shared_ptr<CommandModel> getCommandById(const QString &id) const;
    // The three below leave every stored command shown.
    QCoro::Task<> addCommand(std::shared_ptr<CommandModel> command);
    // Raises the version over the stored record's, also when it is not shown.
    QCoro::Task<> updateCommand(std::shared_ptr<CommandModel> command);
    QCoro::Task<> deleteCommand(QString id);

    QCoro::Task<> addCommandGroup(std::shared_ptr<CommandGroupModel> group);
    // Raises the given record's own version by one.
    QCoro::Task<> updateCommandGroup(std::shared_ptr<CommandGroupModel> group);
    // The group's commands stay stored.
    QCoro::Task<> deleteCommandGroup(QString id);

    QCoro::Task<> load();

private:
    QCoro::Task<Box *> _openCommandBox();
    QCoro::Task<Box *> _openCommandGroupBox();
    void _showCommands(std::vector<std::shared_ptr<CommandModel>> commands);
    void _reloadGroups();

    Box *_commandBox = nullptr;
    Box *_commandGroupBox = nullptr;
};

} // namespace tolvex
