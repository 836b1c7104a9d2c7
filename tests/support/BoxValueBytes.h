#pragma once

#include "core/storage/BoxCodec.h"
#include "core/storage/CodecContext.h"

#include <QByteArray>

#include <memory>

namespace tolvex::test {

// One value in the box value encoding, as the box file holds it.
inline QByteArray boxValueBytes(const BoxValue &value, const EncodeContext &encoding) {
    QByteArray out;
    ByteWriter w(out);
    BoxCodec::writeValue(w, value, encoding);
    return out;
}

// The value those bytes hold.
inline BoxValue boxValueOf(const QByteArray &bytes, std::shared_ptr<const AdapterTable> adapters,
                           std::shared_ptr<const SecretSealer> sealer) {
    DecodeContext ctx(std::move(adapters), std::move(sealer));
    ByteReader r(bytes.constData(), std::size_t(bytes.size()));
    return BoxCodec::readValue(r, ctx);
}

} // namespace tolvex::test
