#pragma once

#include "core/storage/BoxCodec.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace tolvex {

// One frame of a data file: length (whole frame), key, value (absent in a
// delete frame), CRC-32 of everything before it.
class BoxFrame {
public:
    BoxKey key;
    std::optional<BoxValue> value; // nullopt: a delete frame
    std::uint32_t length = 0;

    bool isDelete() const { return !value.has_value(); }

    // Appends the frame to out and sets length. Throws before touching out's
    // valid part when the key or value cannot be encoded (out is cut back).
    static void encode(QByteArray &out, const BoxKey &key, const BoxValue *value, const EncodeContext &ctx,
                       std::uint32_t *length = nullptr);

    enum class Status { Ok, End, Damaged };
    // Decodes the frame at offset. End: offset is the end of data; Damaged: a
    // short frame, a length below 8 or past the end, a wrong checksum, or a
    // value nested deeper than BoxCodec::kMaxNesting.
    // Throws BoxError for an undecodable frame whose checksum is right.
    static Status decode(const char *data, std::size_t size, std::size_t offset, BoxFrame &frame, DecodeContext &ctx);
};

} // namespace tolvex
