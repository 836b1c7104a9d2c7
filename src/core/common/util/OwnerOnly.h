#pragma once

#include <QString>

class QFileDevice;

namespace tolvex {

// What the program keeps about its user's hosts and sessions (boxes, locks,
// recordings, the error log, known hosts, the key file) is readable by its
// owner only: every folder of it is 0700 and every file 0600.

enum class ExistingFolder {
    Tighten, // a folder of ours: one an earlier version left open to others is closed
    Keep,    // a folder the caller named (a test's scratch folder, a user's choice)
};

// Creates the folder with its missing parents, each made 0700. Returns whether
// anything was created; throws std::runtime_error naming the folder when it
// cannot be made.
bool makeOwnerOnlyFolder(const QString &path, ExistingFolder existing = ExistingFolder::Tighten);

// Closes an open file to everyone but its owner, also one an earlier version
// created readable to others. Call it before the first byte is written.
bool keepToOwner(QFileDevice &file);
bool keepToOwner(int fd);

} // namespace tolvex
