#pragma once

#include "core/storage/BoxError.h"
#include "core/storage/BoxKey.h"
#include "core/storage/BoxValue.h"
#include "core/storage/ByteReader.h"
#include "core/storage/ByteWriter.h"
#include "core/storage/CodecContext.h"

namespace tolvex {

// Keys and values in the box file encoding: a tag byte, then the data;
// integers as little-endian doubles; records as their adapter's tag, a
// field count and (index, value) pairs.
class BoxCodec {
public:
    enum Tag : std::uint8_t {
        TagNone = 0,
        TagInt = 1,
        TagDouble = 2,
        TagBool = 3,
        TagText = 4,
        TagBytes = 5,
        TagIntList = 6,
        TagDoubleList = 7,
        TagBoolList = 8,
        TagTextList = 9,
        TagList = 10,
        TagMap = 11,
        TagReferences = 12,
        TagLocalDateTime = 16,
        TagBigInt = 17,
        TagDateTime = 18,
        TagFirstRecord = 32
    };

    // Lists, maps and records inside one another: the record types need a
    // handful of levels; the cap keeps a crafted file from exhausting the stack.
    static constexpr int kMaxNesting = 32;
    // A value nested deeper than kMaxNesting, read or written.
    class TooDeep : public BoxError {
    public:
        TooDeep() : BoxError(QStringLiteral("A value nests more than %1 levels deep.").arg(kMaxNesting)) {}
    };

    // Throws for a text key over 255 UTF-8 bytes.
    static void writeKey(ByteWriter &w, const BoxKey &key);
    static BoxKey readKey(ByteReader &r, DecodeContext &ctx);

    // Throws for a record without adapter or a sealed text without sealer;
    // nothing is then usable of w's new bytes.
    static void writeValue(ByteWriter &w, const BoxValue &value, const EncodeContext &ctx);
    // Throws TooDeep past kMaxNesting levels.
    static BoxValue readValue(ByteReader &r, DecodeContext &ctx);

    // Record without the leading tag.
    static void writeRecord(ByteWriter &w, const BoxAdapter &adapter, const StoredRecord &record,
                            const EncodeContext &ctx);

    // Integers are kept as doubles and read back truncated toward zero.
    static std::int64_t doubleToInt(double d);
};

} // namespace tolvex
