#include "core/storage/BoxFrame.h"

#include "core/storage/Crc32.h"

namespace tolvex {

void BoxFrame::encode(QByteArray &out, const BoxKey &key, const BoxValue *value, const EncodeContext &ctx,
                      std::uint32_t *length) {
    const qsizetype start = out.size();
    try {
        ByteWriter w(out);
        w.u32(0);
        BoxCodec::writeKey(w, key);
        if (value) {
            BoxCodec::writeValue(w, *value, ctx);
        }
        const qsizetype total = out.size() - start + 4;
        if (total > qsizetype(UINT32_MAX)) {
            throw BoxError("A value is too large for a frame.");
        }
        w.patchU32(start, std::uint32_t(total));
        w.u32(crc32(out.constData() + start, std::size_t(total - 4)));
        if (length) {
            *length = std::uint32_t(total);
        }
    } catch (...) {
        out.truncate(start);
        throw;
    }
}

BoxFrame::Status BoxFrame::decode(const char *data, std::size_t size, std::size_t offset, BoxFrame &frame,
                                  DecodeContext &ctx) {
    if (offset == size) {
        return Status::End;
    }
    if (size - offset < 4) {
        return Status::Damaged;
    }
    const char *p = data + offset;
    const std::uint32_t length = ByteReader(p, 4).u32();
    if (length < 8 || size - offset < length) {
        return Status::Damaged;
    }
    const std::uint32_t stored = ByteReader(p + length - 4, 4).u32();
    if (crc32(p, length - 4) != stored) {
        return Status::Damaged;
    }
    ByteReader r(p + 4, length - 8);
    frame.key = BoxCodec::readKey(r, ctx);
    frame.length = length;
    if (r.remaining() == 0) {
        frame.value.reset();
    } else {
        // Bytes left over after the value are skipped.
        try {
            frame.value = BoxCodec::readValue(r, ctx);
        } catch (const BoxCodec::TooDeep &) {
            // No record nests this deep: the frame was not written by us.
            return Status::Damaged;
        }
    }
    return Status::Ok;
}

} // namespace tolvex
