#pragma once

#include "session/zmodem/ZModemOffer.h"

#include <QPointer>

namespace tolvex {

class ZModemMux;

// A file the remote program offers. Answer once: accept() with the sink its
// bytes go to, or skip(). Answers after the transfer ended are ignored.
class ZModemRemoteOffer {
public:
    ZModemRemoteOffer(ZModemMux *mux, quint64 transfer, emu::ZModemFileInfo info);

    const emu::ZModemFileInfo &info() const { return _info; }
    QString name() const { return QString::fromStdString(_info.name); }
    void accept(quint64 offset, std::shared_ptr<ZModemByteSink> sink);
    void skip();

private:
    QPointer<ZModemMux> _mux;
    quint64 _transfer;
    emu::ZModemFileInfo _info;
    bool _answered = false;
};

} // namespace tolvex
