#pragma once

#include "core/model/Json.h"

#include <QString>

#include <optional>

namespace tolvex {

// Reads the service's answer to a command question.
class AssistantAnswer {
public:
    struct Command {
        QString command;
        QString description;
        bool operator==(const Command &) const = default;
    };

    // The command the assistant proposed: the first "<结果>{...}</结果>" in the
    // answer's text form whose JSON holds the texts "command" and "description".
    static std::optional<Command> proposedCommand(const Json &answer);

    // An answer rendered the way its text form reads: texts as they are,
    // without quotes or escapes, so a tagged JSON inside a text stays readable.
    static QString textForm(const Json &answer);
};

} // namespace tolvex
