#pragma once

#include <QString>

namespace tolvex {

// The kind of a command-hint row; never stored.
enum class CommandType {
    builtIn, // a row of the built-in hint table
    history, // a line of the session's shell history
    ai,      // the row that asks the assistant
    aiRes,   // a command the assistant proposed
};

// "CommandType." and the kind's name.
inline QString toString(CommandType t) {
    switch (t) {
    case CommandType::builtIn: return QStringLiteral("CommandType.builtIn");
    case CommandType::history: return QStringLiteral("CommandType.history");
    case CommandType::ai: return QStringLiteral("CommandType.ai");
    case CommandType::aiRes: return QStringLiteral("CommandType.aiRes");
    }
    return {};
}

} // namespace tolvex
