#pragma once

#include "core/model/command/CommandGroupModel.h"
#include "core/model/command/CommandModel.h"

#include <memory>

class QDialog;

namespace tolvex {

// The small dialogs of the snippet panel, each modal over the top window and
// deleting itself when closed.
namespace CommandDialogs {

// "添加分组" (group none) or "修改分组": the name field and 取消 / 保存.
QDialog *showGroupDialog(std::shared_ptr<CommandGroupModel> group);
// Deletes the group unless it still holds commands; then an alert says so.
void deleteGroup(const QString &groupId);
// Logged in: the confirmation, then the category dialog that posts the share.
void shareCommand(std::shared_ptr<CommandModel> command);

} // namespace CommandDialogs

} // namespace tolvex
