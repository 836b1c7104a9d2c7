// The engine alone, fed by hand. How much our sender keeps unacknowledged:
// what the receiver's ZRINIT allows, less after rewinds on a damaged link,
// more again once it is clean. And what our receiver says when the sender
// goes quiet.
#include "emulator/core/zmodem/ZModemEngine.h"
#include "emulator/core/zmodem/ZModemProtocol.h"
#include "emulator/core/zmodem/ZModemWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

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
    // The next subpacket arrives damaged (its CRC is wrong), and the end of
    // the one after it shows the sender streaming on: the receiver asks for
    // the data again from what it has, and the sender rewinds.
    void rewind() {
        rx.feed(std::string("\x18"
                            "i"
                            "\x01\x02\x03\x04"
                            "ww\x18"
                            "i",
                            10));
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

// Our sender through a simulated link of a given speed and round trip, with
// the engine's clock: the window settles near what speed through latency
// needs (bounded), and the link stays busy.
TEST(ZModemSendWindow, WithAClockTheWindowFitsSpeedThroughLatency) {
    const struct {
        const char *label;
        double bytesPerUs; // the link's speed
        std::int64_t rttUs;
    } cases[] = {
        {"fast and near: 100 MB/s, 0.2 ms", 100, 200},
        {"slow and near: 1 MB/s, 10 ms", 1, 10000},
        {"fast and far: 10 MB/s, 40 ms (more than the window set)", 10, 40000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::int64_t now = 0;
        WindowRig rig(0);
        rig.tx.setClock([&] { return now; });
        ASSERT_TRUE(rig.tx.isSendingData());
        // Bytes on their way, by the time they arrive; the link sends one at a time.
        std::multimap<std::int64_t, std::string> toRx, toTx;
        double linkFree = 0;
        std::uint64_t delivered = 0, deliveredAtHalf = 0;
        std::int64_t halfAt = 0;
        const std::uint64_t total = 40 * 1024 * 1024;
        std::uint64_t largestInFlight = 0;
        while (delivered < total && now < 600'000'000) {
            if (rig.tx.isSendingData()) {
                if (const std::uint64_t room = rig.tx.sendRoom()) {
                    rig.tx.queueData(rig.tx.sendOffset(), std::string(static_cast<std::size_t>(room), 'w'));
                }
            }
            const std::string out = rig.tx.takeOutgoing();
            for (std::size_t i = 0; i < out.size(); i += 1024) {
                const std::string piece = out.substr(i, 1024);
                linkFree = std::max(linkFree, double(now)) + double(piece.size()) / c.bytesPerUs;
                toRx.emplace(std::int64_t(linkFree) + c.rttUs / 2, piece);
            }
            largestInFlight = std::max(largestInFlight, rig.tx.sendOffset() - delivered - 0);
            const bool rxNext = !toRx.empty() && (toTx.empty() || toRx.begin()->first <= toTx.begin()->first);
            auto &lane = rxNext ? toRx : toTx;
            if (lane.empty()) {
                break;
            }
            now = std::max(now, lane.begin()->first);
            const std::string bytes = lane.begin()->second;
            lane.erase(lane.begin());
            if (rxNext) {
                for (const auto &e : rig.rx.feed(bytes)) {
                    if (e.kind == ZModemEngine::EventKind::FileData) {
                        delivered += e.data.size();
                    }
                }
                if (std::string answer = rig.rx.takeOutgoing(); !answer.empty()) {
                    toTx.emplace(now + c.rttUs / 2, std::move(answer));
                }
                if (!halfAt && delivered >= total / 2) {
                    halfAt = now;
                    deliveredAtHalf = delivered;
                }
            } else {
                rig.tx.feed(bytes);
            }
        }
        ASSERT_GE(delivered, total);
        const double bdp = c.bytesPerUs * double(c.rttUs);
        const auto bounded = [](double w) {
            return std::clamp<double>(w, double(ZModemEngine::kMinFitWindow), double(ZModemEngine::kWindow));
        };
        const double window = double(rig.tx.sendWindow());
        EXPECT_GE(window, bounded(2 * bdp));
        EXPECT_LE(window, bounded(8 * bdp));
        // The second half runs at the link's speed, or at what the window allows when the link is longer.
        const double speed = double(delivered - deliveredAtHalf) / double(now - halfAt);
        EXPECT_GE(speed, 0.8 * std::min(c.bytesPerUs, double(ZModemEngine::kWindow) / double(c.rttUs)));
    }
}

// A receiver that died leaves a shell on the terminal: ours echoed back, or
// the shell's own answers, end the session at once, and nothing of ours but
// the cancel sequence goes out after.
TEST(ZModemSendWindow, AShellInThePeersPlaceStopsTheSending) {
    const std::string shellText = "touch /some/dir/p1\r\n-bash: \x18i: command not found\r\n$ ";
    const struct {
        const char *label;
        bool echo;             // our bytes come back as they went
        std::string answer;    // else this, repeated
        const char *reason;    // empty: the session goes on
    } cases[] = {
        {"the tty echoes our frames", true, "", "the remote program has gone: a shell answers in its place"},
        {"a shell runs the lines and prompts", false, shellText, "the remote program has gone: a shell answers in its place"},
        {"a receiver's padded header", false,
         windowHexHeader(zm::ZACK, ZModemWriter::position(0)) + "\r\n\x11\x11", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        WindowRig rig(0);
        ASSERT_TRUE(rig.tx.isSendingData());
        rig.tx.queueData(rig.tx.sendOffset(), std::string(64 * 1024, 'w'));
        std::string sent = rig.tx.takeOutgoing();
        std::vector<ZModemEngine::Event> events;
        for (int round = 0; round < 20 && !rig.tx.isFinished(); ++round) {
            const std::string back = c.echo ? sent : c.answer;
            for (std::size_t i = 0; i < back.size() && !rig.tx.isFinished(); i += 7) {
                for (auto &e : rig.tx.feed(back.substr(i, 7))) {
                    events.push_back(std::move(e));
                }
            }
            if (rig.tx.isSendingData()) {
                rig.tx.queueData(rig.tx.sendOffset(), std::string(1024, 'w'));
            }
            sent = rig.tx.takeOutgoing();
            if (rig.tx.isFinished()) {
                EXPECT_EQ(sent, std::string(8, '\x18') + std::string(8, '\b'));
            }
        }
        if (*c.reason) {
            ASSERT_TRUE(rig.tx.isFinished());
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back().kind, ZModemEngine::EventKind::Finished);
            EXPECT_EQ(events.back().reason, c.reason);
        } else {
            EXPECT_FALSE(rig.tx.isFinished());
        }
    }
    // The receiver's last ZACK opens the window, and the shell's text follows
    // in the same read: what the ZACK let go stays here too.
    WindowRig rig(0);
    while (rig.tx.sendRoom() > 0 && rig.tx.sendOffset() < 4 * ZModemEngine::kWindow) {
        rig.tx.queueData(rig.tx.sendOffset(), std::string(static_cast<std::size_t>(rig.tx.sendRoom()), 'w'));
        rig.tx.takeOutgoing();
    }
    ASSERT_TRUE(rig.tx.isSendingData());
    rig.tx.feed(windowHexHeader(zm::ZACK, ZModemWriter::position(64 * 1024)) + shellText + shellText);
    EXPECT_TRUE(rig.tx.isFinished());
    EXPECT_EQ(rig.tx.takeOutgoing(), std::string(8, '\x18') + std::string(8, '\b'));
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

// A receiving engine after sz's ZRQINIT, and the sender's frames as sz writes them.
class QuietSenderRig {
public:
    QuietSenderRig() {
        rx.feed(windowHexHeader(zm::ZRQINIT, {}));
        rx.takeOutgoing(); // ZRINIT
    }
    // The ZFILE, or its header and the first `cut` bytes of its subpacket.
    void offer(std::size_t cut = std::string::npos) {
        ZModemWriter w;
        w.binaryHeader(zm::ZFILE, ZModemWriter::flags(zm::ZCBIN), true);
        std::string bytes = w.take();
        w.subpacket(ZModemFileInfo{"q.bin", 1 << 20, {}, {}, 1, 1 << 20}.encode(), zm::ZCRCW, true);
        take(bytes + w.take().substr(0, cut));
    }
    void accept(std::uint64_t offset) {
        offer();
        rx.acceptFile(offset);
        rx.takeOutgoing(); // ZRPOS
    }
    // A ZDATA at offset, then its subpackets whole, then the first `cut` bytes of one more.
    void data(std::uint64_t offset, const std::vector<std::string> &subpackets, std::size_t cut = 0) {
        ZModemWriter w;
        w.binaryHeader(zm::ZDATA, ZModemWriter::position(offset), true);
        for (const auto &s : subpackets) {
            w.subpacket(s, zm::ZCRCG, true);
        }
        std::string bytes = w.take();
        w.subpacket(std::string(1000, 'x'), zm::ZCRCG, true);
        take(bytes + w.take().substr(0, cut));
    }
    void take(const std::string &bytes) {
        for (auto &e : rx.feed(bytes)) {
            if (e.kind == ZModemEngine::EventKind::FileData) {
                arrived += e.data;
            }
            events.push_back(std::move(e));
        }
    }

    ZModemEngine rx;
    std::string arrived;
    std::vector<ZModemEngine::Event> events;
};

// sz waits for an answer it never asks for twice: a frame of it that came
// damaged beyond recognition is asked for again when the line is quiet.
TEST(ZModemQuietSender, TheReceiverAsksAgainForWhatIsMissing) {
    const std::string a(1024, 'a');
    const struct {
        const char *label;
        std::function<void(QuietSenderRig &)> before;
        std::string answer;
    } cases[] = {
        {"no ZFILE yet: ZNAK has the last header sent again", [](QuietSenderRig &) {}, windowHexHeader(zm::ZNAK, {})},
        {"a ZFILE whose frame end was lost", [](QuietSenderRig &r) { r.offer(20); }, windowHexHeader(zm::ZNAK, {})},
        {"the offer is with our owner: nothing", [](QuietSenderRig &r) { r.offer(); }, ""},
        {"accepted at 4096, no ZDATA came", [](QuietSenderRig &r) { r.accept(4096); },
         windowHexHeader(zm::ZRPOS, ZModemWriter::position(4096))},
        {"a subpacket cut off: ZRPOS where the last whole one ended",
         [&](QuietSenderRig &r) {
             r.accept(0);
             r.data(0, {a}, 500);
         },
         windowHexHeader(zm::ZRPOS, ZModemWriter::position(1024))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QuietSenderRig rig;
        c.before(rig);
        EXPECT_TRUE(rig.rx.timedOut().empty());
        EXPECT_EQ(rig.rx.takeOutgoing(), c.answer);
    }
}

// A damaged subpacket is asked for again only once what follows shows the
// sender streaming on (a subpacket end); a sender that died mid-frame is
// followed by its shell's text, which must not get our ZRPOS to run.
TEST(ZModemQuietSender, ADamagedFrameIsAskedForOnlyWhileTheSenderStreams) {
    const std::string a(1024, 'a');
    const std::string damagedEnd("\x18"
                                 "i"
                                 "\x01\x02\x03\x04",
                                 6);
    const std::string rpos = windowHexHeader(zm::ZRPOS, ZModemWriter::position(1024));
    const struct {
        const char *label;
        std::string after;
        std::string answer;
    } cases[] = {
        {"the shell's prompt follows", "\r\nKilled\r\nuser@host:~$ ", ""},
        {"the next subpacket's end follows", std::string(300, 'b') + "\x18" "i" "\x11\x22\x33\x44", rpos},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QuietSenderRig rig;
        rig.accept(0);
        rig.data(0, {a}, 500);
        rig.take(damagedEnd + c.after);
        EXPECT_EQ(rig.rx.takeOutgoing(), c.answer);
        EXPECT_FALSE(rig.rx.isFinished());
    }
}

TEST(ZModemQuietSender, TheCutSubpacketIsDroppedAndTheRestartTaken) {
    const std::string a(1024, 'a'), b(1024, 'b');
    QuietSenderRig rig;
    rig.accept(0);
    rig.data(0, {a}, 500);
    rig.rx.timedOut();
    rig.rx.takeOutgoing();
    rig.data(1024, {b});
    EXPECT_TRUE(rig.arrived == a + b);
}

// Silence counts as damage: a sender that never answers is given up on, and
// the end reaches the owner like any other.
TEST(ZModemQuietSender, ASenderThatStaysQuietIsGivenUp) {
    QuietSenderRig rig;
    rig.accept(0);
    std::vector<ZModemEngine::Event> last;
    for (int i = 0; i <= ZModemEngine::kMaxErrors && !rig.rx.isFinished(); ++i) {
        last = rig.rx.timedOut();
    }
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].kind, ZModemEngine::EventKind::Finished);
    EXPECT_FALSE(last[0].ok);
    EXPECT_EQ(last[0].reason, "too many damaged packets");
    const std::string out = rig.rx.takeOutgoing();
    EXPECT_NE(out.find(std::string(8, '\x18')), std::string::npos) << "no cancel sequence";
}

// Ended here while receiving: the session cancels, and says so through takeEvents().
TEST(ZModemQuietSender, FinishingWhileReceivingReportsTheCancel) {
    QuietSenderRig rig;
    rig.rx.finishTransfer();
    const auto events = rig.rx.takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, ZModemEngine::EventKind::Finished);
    EXPECT_EQ(events[0].reason, "the transfer was ended here");
    EXPECT_NE(rig.rx.takeOutgoing().find(std::string(8, '\x18')), std::string::npos);
}

} // namespace
} // namespace tolvex::emu
