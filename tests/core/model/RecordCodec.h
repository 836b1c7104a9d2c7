#pragma once

#include "core/model/BoxAdapters.h"
#include "core/storage/BoxStore.h"
#include "support/BoxValueBytes.h"

#include <memory>

namespace tolvex::test {

// Values through the box value encoding, with every record adapter registered.
struct RecordCodec {
    explicit RecordCodec(std::shared_ptr<const SecretSealer> sealer) : sealer(std::move(sealer)) {
        registerBoxAdapters(store);
    }
    EncodeContext encoding() const { return {store.adapters(), sealer}; }
    QByteArray encode(const BoxValue &v) const { return boxValueBytes(v, encoding()); }
    BoxValue decode(const QByteArray &b) const { return boxValueOf(b, store.adapters(), sealer); }

    BoxStore store{CredentialStore(CredentialStore::Mode::FileOnly)};
    std::shared_ptr<const SecretSealer> sealer;
};

} // namespace tolvex::test
