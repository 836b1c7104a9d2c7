#include "session/zmodem/ZModemFileSink.h"

namespace tolvex {

ZModemFileSink::ZModemFileSink(std::unique_ptr<QFile> file, WithProgress progress, Done done)
    : _file(std::move(file)), _progress(std::move(progress)), _done(std::move(done)) {}

ZModemFileSink::~ZModemFileSink() {
    if (_file) {
        finish(false, QStringLiteral("the transfer was abandoned"));
    }
}

void ZModemFileSink::write(const QByteArray &bytes) {
    if (!_file) {
        return;
    }
    if (_file->write(_progress.pass(bytes)) != bytes.size()) {
        finish(false, _file->errorString());
    }
}

void ZModemFileSink::end() {
    if (!_file) {
        return;
    }
    if (!_file->flush()) {
        finish(false, _file->errorString());
        return;
    }
    finish(true, {});
}

void ZModemFileSink::fail(const QString &reason) { finish(false, reason); }

void ZModemFileSink::finish(bool ok, const QString &reason) {
    if (!_file) {
        return;
    }
    std::unique_ptr<QFile> file = std::move(_file);
    file->close();
    if (!ok) {
        file->remove(); // a partial file must not pass for the whole one
    }
    if (_done) {
        _done(ok, reason);
    }
}

} // namespace tolvex
