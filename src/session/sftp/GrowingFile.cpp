#include "session/sftp/GrowingFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace tolvex {

namespace {
bool settled(const GrowingFile::State &s, std::int64_t position) {
    return s.available > position || s.finished || s.failure || s.abandoned;
}
} // namespace

void GrowingFile::wake(std::unique_lock<std::mutex> &lock) {
    std::vector<Waiter> ready;
    std::erase_if(_waiters, [&](Waiter &w) {
        if (!settled(_state, w.position)) {
            return false;
        }
        ready.push_back(std::move(w));
        return true;
    });
    lock.unlock();
    _changed.notify_all();
    for (const Waiter &w : ready) {
        w.ready.complete();
    }
}

void GrowingFile::grow(std::int64_t bytes) {
    std::unique_lock lock(_mutex);
    if (bytes <= _state.available) {
        return;
    }
    _state.available = bytes;
    wake(lock);
}

void GrowingFile::finish() {
    std::unique_lock lock(_mutex);
    _state.finished = true;
    wake(lock);
}

void GrowingFile::fail(const QString &why) {
    std::unique_lock lock(_mutex);
    if (_state.finished || _state.failure) {
        return; // a complete file stays complete
    }
    _state.failure = why;
    wake(lock);
}

void GrowingFile::abandon(const QString &why) {
    std::unique_lock lock(_mutex);
    if (!_state.abandoned) {
        _state.abandoned = why;
    }
    wake(lock);
}

GrowingFile::State GrowingFile::state() const {
    std::lock_guard lock(_mutex);
    return _state;
}

GrowingFile::State GrowingFile::waitBeyond(std::int64_t position) const {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return settled(_state, position); });
    return _state;
}

OneShot<> GrowingFile::whenBeyond(std::int64_t position) {
    OneShot<> ready;
    std::lock_guard lock(_mutex);
    if (settled(_state, position)) {
        ready.complete();
    } else {
        _waiters.push_back({position, ready});
    }
    return ready;
}

std::int64_t GrowingFile::read(int fd, char *buf, std::int64_t len, std::int64_t offset) const {
    const State s = waitBeyond(offset);
    if (s.failure) {
        throw std::runtime_error(s.failure->toStdString());
    }
    if (s.abandoned) {
        throw std::runtime_error(s.abandoned->toStdString());
    }
    const std::int64_t n = std::min(len, s.available - offset);
    if (n <= 0) {
        return 0; // finished here
    }
    for (;;) {
        const ssize_t got = ::pread(fd, buf, static_cast<size_t>(n), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            throw std::runtime_error(got < 0 ? std::strerror(errno) : "the file became shorter");
        }
        return got;
    }
}

} // namespace tolvex
