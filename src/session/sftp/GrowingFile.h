#pragma once

#include "core/common/util/OneShot.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tolvex {

// A local file that one side writes while the other reads it: a folder's
// archive is sent while it is packed, and unpacked while it arrives. The
// writer says how far the file is complete and when it ends (or failed); the
// reader waits for bytes past its position. Either side may give up, and the
// other then stops at its next step. Any thread.
class GrowingFile {
public:
    explicit GrowingFile(QString path) : _path(std::move(path)) {}
    GrowingFile(const GrowingFile &) = delete;
    GrowingFile &operator=(const GrowingFile &) = delete;

    const QString &path() const { return _path; }

    // Writer: the first `bytes` bytes are in the file (never lowered).
    void grow(std::int64_t bytes);
    // Writer: the file is complete at its present length.
    void finish();
    // Writer: no more bytes will come; the reader stops with `why`. Nothing
    // once the file is finished.
    void fail(const QString &why);
    // Reader: it needs no more; the writer stops with `why`.
    void abandon(const QString &why);

    struct State {
        std::int64_t available = 0;
        bool finished = false;
        std::optional<QString> failure;   // the writer's
        std::optional<QString> abandoned; // the reader's
    };
    State state() const;

    // Blocks until bytes past `position` are there, the file ended, or either
    // side gave up. Reader thread (never the UI thread).
    State waitBeyond(std::int64_t position) const;
    // Completes, on the awaiting thread's loop, as waitBeyond would return.
    OneShot<> whenBeyond(std::int64_t position);

    // Reader: pread of up to `len` bytes at `offset` within what is
    // available, waiting for them; 0 at the end; throws the writer's failure
    // (or `std::runtime_error` for a read error).
    std::int64_t read(int fd, char *buf, std::int64_t len, std::int64_t offset) const;

private:
    void wake(std::unique_lock<std::mutex> &lock);

    const QString _path;
    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    State _state;
    struct Waiter {
        std::int64_t position;
        OneShot<> ready;
    };
    std::vector<Waiter> _waiters;
};

} // namespace tolvex
