#include "session/zmodem/ZModemRemoteOffer.h"

#include "session/zmodem/ZModemMux.h"

namespace tolvex {

ZModemRemoteOffer::ZModemRemoteOffer(ZModemMux *mux, quint64 transfer, emu::ZModemFileInfo info)
    : _mux(mux), _transfer(transfer), _info(std::move(info)) {}

void ZModemRemoteOffer::accept(quint64 offset, std::shared_ptr<ZModemByteSink> sink) {
    if (_answered) {
        return;
    }
    _answered = true;
    if (_mux) {
        _mux->acceptRemote(_transfer, offset, std::move(sink));
    } else if (sink) {
        sink->fail(QStringLiteral("the session is closed"));
    }
}

void ZModemRemoteOffer::skip() {
    if (_answered) {
        return;
    }
    _answered = true;
    if (_mux) {
        _mux->skipRemote(_transfer);
    }
}

} // namespace tolvex
