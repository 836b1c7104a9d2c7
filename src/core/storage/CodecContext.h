#pragma once

#include "core/storage/AdapterTable.h"
#include "core/storage/SecretSealer.h"

#include <QStringDecoder>

#include <memory>

namespace tolvex {

// What encoding a value needs: the adapters and the sealer (null when no
// sealing key could be had; writing a secret then fails).
struct EncodeContext {
    std::shared_ptr<const AdapterTable> adapters;
    std::shared_ptr<const SecretSealer> sealer;
};

// What decoding needs, and what it noticed on the way. One per thread.
class DecodeContext {
public:
    DecodeContext(std::shared_ptr<const AdapterTable> adapters, std::shared_ptr<const SecretSealer> sealer)
        : adapters(std::move(adapters)), sealer(std::move(sealer)) {}

    // Strict UTF-8: throws on invalid bytes; a leading BOM is kept as a character.
    QString utf8(const char *data, qsizetype size);

    std::shared_ptr<const AdapterTable> adapters;
    std::shared_ptr<const SecretSealer> sealer;
    bool plainSecretSeen = false; // a secret field held a plain text (reset per record by the caller)
    int unsealFailures = 0;       // sealed values that did not open under our key
    int depth = 0;                // lists, maps and records open around the value being read

private:
    QStringDecoder _decoder{QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace tolvex
