#pragma once

#include "core/common/util/DateTime.h"
#include "core/model/shortcut_command/CommandType.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvex {

// One command hint. Its usage lives in memory only, as long as the object.
class ShortcutCommand {
public:
    ShortcutCommand(QString description, QString command, CommandType type,
                    std::optional<DateTime> lastUsedTime = std::nullopt, std::optional<int> usageCount = std::nullopt)
        : description(std::move(description)), command(std::move(command)), type(type), lastUsedTime(lastUsedTime),
          usageCount(usageCount) {}

    // One more use, now.
    void updateUsage() {
        usageCount = usageCount.value_or(0) + 1;
        lastUsedTime = DateTime::now();
    }

    QString description;
    QString command;
    CommandType type;
    std::optional<DateTime> lastUsedTime;
    std::optional<int> usageCount;
};

// Hints are shared: the index hands out the very objects it was given.
using ShortcutCommandPtr = std::shared_ptr<ShortcutCommand>;

} // namespace tolvex
