#pragma once

#include <QString>

namespace tolvex {

// An exclusive lock on a box's lock file, taken without waiting. The file is
// created when missing and emptied. Held until release() or destruction.
class BoxFileLock {
public:
    BoxFileLock() = default;
    ~BoxFileLock() { release(false); }
    BoxFileLock(const BoxFileLock &) = delete;
    BoxFileLock &operator=(const BoxFileLock &) = delete;

    // False when the file cannot be opened or another process holds the lock;
    // error() then tells why.
    bool acquire(const QString &path);
    // Unlocks and closes; deletes the lock file when asked.
    void release(bool deleteFile);

    bool isHeld() const;
    const QString &error() const { return _error; }
    // The last acquire failed because another process holds the lock.
    bool heldElsewhere() const { return _heldElsewhere; }

private:
    QString _path;
    QString _error;
    bool _heldElsewhere = false;
#ifdef _WIN32
    void *_handle = nullptr;
#else
    int _fd = -1;
#endif
};

} // namespace tolvex
