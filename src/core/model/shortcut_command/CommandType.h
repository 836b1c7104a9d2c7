#pragma once

namespace tolvex {

// Where a command hint comes from.
enum class CommandType {
    builtIn, // a row of the built-in hint table
    history, // a line of the session's shell history
    ai,      // the row that asks the assistant
    aiRes,   // the assistant's answer
};

} // namespace tolvex
