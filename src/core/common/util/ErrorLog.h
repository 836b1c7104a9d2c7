#pragma once

#include <QString>

namespace tolvex {

// The folder "TolvexPro" under the user's documents folder (created when missing).
QString documentsAppFolder();

// Path of "error_logs.log".
QString errorLogPath();

// Appends one entry: local ISO-8601 time line, the message, a blank line.
// Never throws.
void logErrorToFile(const QString &message);

// The stack of the calling thread, one frame per line ("" where unavailable).
QString currentStackTrace();

// Logs an error that escaped a task or an event handler, and prints it.
void reportUncaughtError(const QString &error, const QString &stack);

// Routes the toolkit's critical and fatal messages to the error log too.
void installToolkitErrorHook();

} // namespace tolvex
