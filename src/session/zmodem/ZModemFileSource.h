#pragma once

#include "session/zmodem/WithProgress.h"
#include "session/zmodem/ZModemOffer.h"

#include <QFile>

#include <memory>

namespace tolvex {

// Reads a local file from an offset, chunk by chunk, for sending.
class ZModemFileSource : public ZModemByteSource {
public:
    ZModemFileSource(std::unique_ptr<QFile> file, WithProgress progress)
        : _file(std::move(file)), _progress(std::move(progress)) {}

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
    QString error() const override { return _error; }

private:
    std::unique_ptr<QFile> _file;
    WithProgress _progress;
    QString _error;
};

} // namespace tolvex
