// The box file decoder on random input, as opening a data file reads it: no
// crash, no hang, no unbounded memory, and every frame it accepts lies
// inside the bytes it was given.
#include "core/model/BoxAdapters.h"
#include "core/storage/AdapterTable.h"
#include "core/storage/BoxError.h"
#include "core/storage/BoxFrame.h"
#include "core/storage/Crc32.h"
#include "core/storage/SecretSealer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace tolvex;

std::shared_ptr<const AdapterTable> recordAdapters() {
    auto table = std::make_shared<const AdapterTable>();
    for (auto &adapter : storedRecordAdapters()) {
        table = table->with(std::move(adapter));
    }
    return table;
}

// Input whose first byte is odd is a list of frame bodies (a 2-byte length,
// then the body): each gets its length and checksum, so the mutations reach
// the key, value and record decoders behind the checksum.
QByteArray framed(const std::uint8_t *data, std::size_t size) {
    QByteArray out;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t n = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
        at += 2;
        QByteArray frame;
        const std::uint32_t length = std::uint32_t(8 + n);
        frame.append(reinterpret_cast<const char *>(&length), 4); // little endian, as the files are
        frame.append(reinterpret_cast<const char *>(data + at), qsizetype(n));
        const std::uint32_t crc = crc32(frame.constData(), std::size_t(frame.size()));
        frame.append(reinterpret_cast<const char *>(&crc), 4);
        out += frame;
        at += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::shared_ptr<const AdapterTable> adapters = recordAdapters();
    // Sealed secrets are opened too: the key is fixed, so most fail to open.
    static const auto sealer = std::make_shared<const SecretSealer>(QByteArray(SecretSealer::kKeySize, '\x5a'));
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes = (data[0] & 1) ? framed(data + 1, size - 1)
                                           : QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    DecodeContext ctx(adapters, sealer);
    BoxFrame frame;
    std::size_t p = 0;
    try {
        while (BoxFrame::decode(bytes.constData(), std::size_t(bytes.size()), p, frame, ctx) == BoxFrame::Status::Ok) {
            if (frame.length < 8 || frame.length > std::size_t(bytes.size()) - p) {
                __builtin_trap();
            }
            p += frame.length;
        }
    } catch (const BoxError &) {
        // An undecodable frame behind a sound checksum: the open reports it.
    }
    return 0;
}
