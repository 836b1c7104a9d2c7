#pragma once

#include "core/model/BoxAdapters.h"
#include "core/storage/BoxCodec.h"
#include "core/storage/BoxStore.h"

#include <memory>

namespace tolvex::test {

// Values through the box value encoding, with every record adapter registered.
struct RecordCodec {
    explicit RecordCodec(std::shared_ptr<const SecretSealer> sealer) : sealer(std::move(sealer)) {
        registerBoxAdapters(store);
    }
    EncodeContext encoding() const { return {store.adapters(), sealer}; }
    QByteArray encode(const BoxValue &v) const {
        QByteArray out;
        ByteWriter w(out);
        BoxCodec::writeValue(w, v, encoding());
        return out;
    }
    BoxValue decode(const QByteArray &b) const {
        DecodeContext ctx(store.adapters(), sealer);
        ByteReader r(b.constData(), std::size_t(b.size()));
        return BoxCodec::readValue(r, ctx);
    }

    BoxStore store;
    std::shared_ptr<const SecretSealer> sealer;
};

} // namespace tolvex::test
