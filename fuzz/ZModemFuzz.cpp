// The ZMODEM engine on random input, on both sides: no crash, no hang, and
// it keeps a bounded amount of state.
#include "emulator/core/zmodem/ZModemEngine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace tolvex::emu;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::size_t plain = 0;
    ZModemEngine engine([&](char) { ++plain; });
    std::uint64_t received = 0;
    // Feed in pieces whose sizes come from the input, answering every event.
    while (!input.empty() && !engine.isFinished()) {
        const std::size_t step = 1 + static_cast<unsigned char>(input[0]) % 64;
        const std::string_view piece = input.substr(0, step);
        input.remove_prefix(piece.size());
        for (const auto &e : engine.feed(piece)) {
            switch (e.kind) {
            case ZModemEngine::EventKind::FileOffered:
                if (e.info.name.size() % 2) {
                    engine.skipFile();
                } else {
                    engine.acceptFile(e.info.length.value_or(0) / 2);
                }
                break;
            case ZModemEngine::EventKind::FileData: received += e.data.size(); break;
            case ZModemEngine::EventKind::ReadyToSend: engine.offerFile({"f", 10, {}, {}, 1, 10}); break;
            case ZModemEngine::EventKind::FileAccepted:
                engine.queueData(
                    engine.sendOffset(),
                    std::string(static_cast<std::size_t>(std::min<std::uint64_t>(engine.sendRoom(), 4096)), 'x'));
                engine.finishSending(engine.sendOffset());
                break;
            case ZModemEngine::EventKind::FileSkipped: engine.finishTransfer(); break;
            default: break;
            }
        }
        (void)engine.takeOutgoing();
    }
    (void)engine.cancel("end of input");
    return received > size || plain > size ? 1 : 0;
}
