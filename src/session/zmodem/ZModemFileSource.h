#pragma once

#include "session/zmodem/WithProgress.h"
#include "session/zmodem/ZModemOffer.h"

#include <QFile>

#include <memory>

namespace tolvex {

// Reads a local file from an offset, chunk by chunk, for sending.
class ZModemFileSource : public ZModemByteSource {
public:
    // file: open, at the offset the transfer starts from.
    ZModemFileSource(std::unique_ptr<QFile> file, WithProgress progress)
        : _file(std::move(file)), _start(static_cast<quint64>(_file->pos())), _progress(std::move(progress)) {}

    QByteArray read(qint64 max) override {
        QByteArray chunk = _file->read(max);
        if (chunk.isEmpty()) {
            if (_file->error() != QFileDevice::NoError) {
                _error = _file->errorString();
            }
            return {};
        }
        return _progress.pass(chunk);
    }
    bool seek(quint64 offset) override {
        if (!_file->seek(static_cast<qint64>(offset))) {
            _error = _file->errorString();
            return false;
        }
        // The progress shows how far the file has got, not how much was read.
        _progress.setCount(offset > _start ? static_cast<qint64>(offset - _start) : 0);
        return true;
    }
    QString error() const override { return _error; }

private:
    std::unique_ptr<QFile> _file;
    quint64 _start;
    WithProgress _progress;
    QString _error;
};

} // namespace tolvex
