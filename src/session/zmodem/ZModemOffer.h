#pragma once

#include "emulator/core/zmodem/ZModemFileInfo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tolvex {

// The bytes of a local file being sent, read as the peer's window allows.
class ZModemByteSource {
public:
    virtual ~ZModemByteSource() = default;
    // Up to max bytes; empty at the end or on an error (then error() says which).
    virtual QByteArray read(qint64 max) = 0;
    // Reads go on from offset (the receiver asked for the data again from there).
    virtual bool seek(quint64 offset) = 0;
    virtual QString error() const = 0;
};

// Where the bytes of a file the remote side sends go, written as they arrive.
class ZModemByteSink {
public:
    virtual ~ZModemByteSink() = default;
    virtual void write(const QByteArray &bytes) = 0;
    // All announced bytes arrived.
    virtual void end() = 0;
    // The file is incomplete: a short file, a cancel, a lost connection.
    virtual void fail(const QString &reason) = 0;
};

// A local file offered to a receiving remote program; accept and skip call
// the stored callbacks.
class ZModemCallbackOffer {
public:
    using Accept = std::function<std::unique_ptr<ZModemByteSource>(quint64 offset)>;
    using Skip = std::function<void()>;
    using Fail = std::function<void(const QString &reason)>;
    using Done = std::function<void()>;

    ZModemCallbackOffer(emu::ZModemFileInfo info, Accept accept, Skip skip, Fail fail = {}, Done done = {})
        : _info(std::move(info)), _accept(std::move(accept)), _skip(std::move(skip)), _fail(std::move(fail)),
          _done(std::move(done)) {}

    const emu::ZModemFileInfo &info() const { return _info; }
    std::unique_ptr<ZModemByteSource> accept(quint64 offset) const { return _accept ? _accept(offset) : nullptr; }
    void skip() const {
        if (_skip) {
            _skip();
        }
    }
    // The upload did not complete.
    void fail(const QString &reason) const {
        if (_fail) {
            _fail(reason);
        }
    }
    // The remote side took the whole file.
    void done() const {
        if (_done) {
            _done();
        }
    }

private:
    emu::ZModemFileInfo _info;
    Accept _accept;
    Skip _skip;
    Fail _fail;
    Done _done;
};

} // namespace tolvex
