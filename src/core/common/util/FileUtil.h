#pragma once

#include <QString>

namespace tolvex {

// Opens a local file with the program the system associates with its type.
void openWithDefaultProgram(const QString &path);

// Starts an executable with no arguments and does not wait for it; its output
// is discarded. A failure to start is printed, not thrown.
void startExternalApp(const QString &path);

// Copies source to destination when the source exists; failures are printed.
void copyFile(const QString &source, const QString &destination);

// Creates the folder with all missing parents; throws std::runtime_error when
// it cannot be created.
void ensureDirectoryExists(const QString &path);

// The path with its last part made a valid Windows file name: ":" becomes "-",
// every run of <>"/\|?* and control characters becomes "_". A path ending with
// a separator only comes back normalised.
QString sanitizeWindowsFileName(const QString &path);
// One name (never a path: a slash is a character of it) cleaned by the same
// rule, for a local copy of a remote file; empty when nothing a file may be
// called is left ("", "." and "..").
QString sanitizeWindowsFileNamePart(const QString &name);

} // namespace tolvex
