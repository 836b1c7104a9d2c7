#pragma once

#include <QByteArray>

#include <functional>

namespace tolvex {

// Passes byte chunks on unchanged and reports the running count after each.
class WithProgress {
public:
    explicit WithProgress(std::function<void(qint64 count)> progress) : _progress(std::move(progress)) {}

    const QByteArray &pass(const QByteArray &chunk) {
        _count += chunk.size();
        if (_progress) {
            _progress(_count);
        }
        return chunk;
    }
    qint64 count() const { return _count; }
    // The stream goes on from another place: count is what it stands for now.
    void setCount(qint64 count) { _count = count; }

private:
    std::function<void(qint64)> _progress;
    qint64 _count = 0;
};

} // namespace tolvex
