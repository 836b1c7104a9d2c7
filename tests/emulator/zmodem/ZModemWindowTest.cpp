// How much our sender keeps unacknowledged: what the receiver's ZRINIT
// allows, less after rewinds on a damaged link, more again once it is clean.
#include "emulator/core/zmodem/ZModemEngine.h"
#include "emulator/core/zmodem/ZModemProtocol.h"
#include "emulator/core/zmodem/ZModemWriter.h"

#include <gtest/gtest.h>

namespace tolvex::emu {
namespace {

using zm::ZModemWriter;

std::string windowHexHeader(std::uint8_t type, const ZModemWriter::Header &p) {
    ZModemWriter w;
    w.hexHeader(type, p);
    return w.take();
}

// Our sender and a receiving engine whose answers reach the sender only
// when the test passes them on.
class WindowRig {
public:
    explicit WindowRig(std::uint16_t receiverBuffer) {
        ZModemWriter::Header init = ZModemWriter::flags(zm::CANFDX | zm::CANOVIO | zm::CANFC32);
        init[0] = static_cast<std::uint8_t>(receiverBuffer);
        init[1] = static_cast<std::uint8_t>(receiverBuffer >> 8);
        rx.feed(windowHexHeader(zm::ZRQINIT, {}));
        rx.takeOutgoing(); // its own ZRINIT, replaced by the one above
        tx.feed(windowHexHeader(zm::ZRINIT, init));
        tx.offerFile({"w.bin", 64 * 1024 * 1024, {}, {}, 1, 64 * 1024 * 1024});
        for (const auto &e : rx.feed(tx.takeOutgoing())) {
            if (e.kind == ZModemEngine::EventKind::FileOffered) {
                rx.acceptFile(0);
            }
        }
        tx.feed(rx.takeOutgoing());
    }
    // Queues what the sender takes and delivers what it sends; the
    // receiver's ZACKs go back only with acks. Returns the bytes delivered.
    std::uint64_t burst(bool acks) {
        std::uint64_t delivered = 0;
        for (int round = 0; round < 100000 && tx.isSendingData(); ++round) {
            if (const std::uint64_t room = tx.sendRoom()) {
                tx.queueData(tx.sendOffset(), std::string(static_cast<std::size_t>(room), 'w'));
            }
            const std::string out = tx.takeOutgoing();
            if (out.empty()) {
                break;
            }
            for (const auto &e : rx.feed(out)) {
                if (e.kind == ZModemEngine::EventKind::FileData) {
                    delivered += e.data.size();
                }
            }
            const std::string answers = rx.takeOutgoing();
            if (acks) {
                tx.feed(answers);
                if (delivered >= 3 * ZModemEngine::kRegrow) {
                    break;
                }
            }
        }
        return delivered;
    }
    // The next subpacket arrives damaged (its CRC is wrong): the receiver
    // asks for the data again from what it has, and the sender rewinds.
    void rewind() {
        rx.feed(std::string("\x18"
                            "i"
                            "\x01\x02\x03\x04",
                            6));
        tx.feed(rx.takeOutgoing());
    }

    ZModemEngine tx, rx;
};

TEST(ZModemSendWindow, InFlightIsWhatTheReceiverAllowsAndShrinksAfterDamage) {
    constexpr std::uint64_t full = ZModemEngine::kWindow;
    const struct {
        const char *label;
        std::uint16_t receiverBuffer;
        int rewinds;
        bool cleanAfter; // then kRegrow and more taken without damage, and one more rewind
        std::uint64_t inFlight;
    } cases[] = {
        {"rz streams (buffer 0): the whole window", 0, 0, false, full},
        {"a receiver with a 4 KiB buffer", 4096, 0, false, 4096},
        {"a receiver with a 32 KiB buffer", 32768, 0, false, 32768},
        {"one rewind halves it", 0, 1, false, full / 2},
        {"rewinds stop at the smallest window", 0, 12, false, ZModemEngine::kMinWindow},
        {"a clean stretch after two rewinds brings the whole window back", 0, 2, true, full / 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        WindowRig rig(c.receiverBuffer);
        ASSERT_TRUE(rig.tx.isSendingData());
        for (int i = 0; i < c.rewinds; ++i) {
            rig.burst(false);
            rig.rewind();
        }
        if (c.cleanAfter) {
            EXPECT_GE(rig.burst(true), ZModemEngine::kRegrow);
            rig.rewind();
        }
        EXPECT_EQ(rig.burst(false), c.inFlight);
    }
}

// The sender's bytes belong at one offset: bytes read for another (before a
// rewind the owner had not seen yet) never go out, and the ZEOF names only
// the length that was sent.
TEST(ZModemSendOffsets, BytesForAnotherOffsetAreDroppedAndTheEndMustMatch) {
    WindowRig rig(0);
    ASSERT_TRUE(rig.tx.isSendingData());
    rig.rx.feed(rig.tx.takeOutgoing()); // the ZDATA header at 0
    const std::string data(3000, 'd');
    EXPECT_FALSE(rig.tx.queueData(1024, data));
    rig.tx.finishSending(1024);
    EXPECT_EQ(rig.tx.takeOutgoing(), "");
    EXPECT_TRUE(rig.tx.queueData(0, data));
    EXPECT_EQ(rig.tx.sendOffset(), data.size());
    rig.tx.finishSending(data.size() + 1);
    rig.tx.finishSending(data.size());
    std::string arrived;
    std::vector<std::uint64_t> ends;
    for (const auto &e : rig.rx.feed(rig.tx.takeOutgoing())) {
        if (e.kind == ZModemEngine::EventKind::FileData) {
            arrived += e.data;
        } else if (e.kind == ZModemEngine::EventKind::FileEnd) {
            ends.push_back(e.offset);
        }
    }
    EXPECT_EQ(arrived, data);
    EXPECT_EQ(ends, std::vector<std::uint64_t>{data.size()});
}

} // namespace
} // namespace tolvex::emu
