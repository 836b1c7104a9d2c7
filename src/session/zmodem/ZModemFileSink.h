#pragma once

#include "session/zmodem/WithProgress.h"
#include "session/zmodem/ZModemOffer.h"

#include <QFile>

#include <functional>
#include <memory>

namespace tolvex {

// Writes a received file as its bytes arrive (nothing is kept in memory) and
// removes it again when the transfer does not complete.
class ZModemFileSink : public ZModemByteSink {
public:
    using Done = std::function<void(bool ok, const QString &reason)>;

    // file: opened for writing, empty.
    ZModemFileSink(std::unique_ptr<QFile> file, WithProgress progress, Done done);
    ~ZModemFileSink() override;

    void write(const QByteArray &bytes) override;
    void end() override;
    void fail(const QString &reason) override;

private:
    void finish(bool ok, const QString &reason);

    std::unique_ptr<QFile> _file;
    WithProgress _progress;
    Done _done;
};

} // namespace tolvex
