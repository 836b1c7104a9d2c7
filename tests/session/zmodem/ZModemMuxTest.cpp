// The multiplexer between a shell and its terminal, with one of our engines
// standing in for the remote program.
#include "emulator/core/Terminal.h"
#include "emulator/core/zmodem/ZModemWriter.h"
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolvex;
using namespace tolvex::test;
using Kind = emu::ZModemEngine::EventKind;

namespace {

QByteArray hexHeader(std::uint8_t type, std::uint8_t zf0 = 0) {
    emu::zm::ZModemWriter w;
    w.hexHeader(type, emu::zm::ZModemWriter::flags(zf0));
    return QByteArray::fromStdString(w.take());
}
const QByteArray kZrqinit = hexHeader(0);
const QByteArray kZrinit = hexHeader(1, 0x23);
const QByteArray kCancel = QByteArray(8, '\x18') + QByteArray(8, '\b');

// A mux with its shell and terminal ends recorded, a fake clock and a remote
// program (an engine) that answers what the mux sends.
struct MuxRig {
    MuxRig() : mux([this](const QByteArray &b) { toShell += b; }) {
        mux.onTerminalInput = [this](const QByteArray &b) { terminal += b; };
        mux.passTyped = [this](const QByteArray &b) { typed += b; };
        mux.now = [this] { return clock; };
    }
    // Relays between the mux and the remote engine until neither has more to say.
    void relay(const std::function<void(const emu::ZModemEngine::Event &)> &remoteEvent) {
        for (int round = 0; round < 10000; ++round) {
            const QByteArray out = std::exchange(toShell, {});
            const std::string remoteOut = remote.takeOutgoing();
            if (out.isEmpty() && remoteOut.empty()) {
                return;
            }
            if (!remoteOut.empty()) {
                mux.shellOutput(QByteArray::fromStdString(remoteOut));
            }
            if (!out.isEmpty() && !remote.isFinished()) {
                for (const auto &e : remote.feed(std::string_view(out.constData(), std::size_t(out.size())))) {
                    remoteEvents.push_back(e.kind);
                    if (remoteEvent) {
                        remoteEvent(e);
                    }
                }
            }
        }
    }
    QByteArray toShell, terminal, typed;
    qint64 clock = 1000;
    ZModemMux mux;
    emu::ZModemEngine remote;
    std::vector<Kind> remoteEvents;
};

// A sink that records what reaches it.
struct RecordingSink : ZModemByteSink {
    void write(const QByteArray &b) override { bytes += b; }
    void end() override { ended = true; }
    void fail(const QString &r) override { failure = r; }
    QByteArray bytes;
    bool ended = false;
    QString failure;
};

TEST(ZModemMuxDetection, PatternsAreFoundWhereverTheyStandInTheOutput) {
    struct Case {
        const char *label;
        std::vector<QByteArray> chunks;
        QByteArray terminal; // what the terminal shows
        bool receiving;      // the remote side sends (our engine answers ZRINIT)
    };
    const QByteArray s = ZModemMux::kSenderPattern;
    const QByteArray r = ZModemMux::kReceiverPattern;
    std::vector<Case> cases = {
        {"exactly the sender pattern", {s}, "", true},
        {"text, then the sender pattern", {"rz\r" + kZrqinit}, "rz\r", true},
        {"receiver pattern first, both in one chunk", {"x" + kZrinit + "y" + kZrqinit}, "x" + kZrinit + "y", true},
        {"receiver pattern alone", {"$ " + kZrinit}, "$ ", false},
        {"plain text", {"hello ** world"}, "hello ** world", false},
    };
    // Split at every place inside the pattern: found all the same.
    for (int cut = 1; cut < s.size(); ++cut) {
        cases.push_back({"split", {"ab" + kZrqinit.left(cut), kZrqinit.mid(cut)}, "ab", true});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.chunks.front().size()));
        MuxRig rig;
        for (const auto &chunk : c.chunks) {
            rig.mux.shellOutput(chunk);
        }
        const bool plain = std::string(c.label) == "plain text";
        EXPECT_EQ(rig.mux.isTransferring(), !plain);
        EXPECT_EQ(rig.terminal, c.terminal);
        if (!plain && c.chunks.back().size() > s.size()) { // a whole header: answered
            // Our answer: ZRINIT to a sender; nothing yet to a receiver (no file request callback: ZFIN).
            const QByteArray answer = c.receiving ? QByteArray("**\x18"
                                                               "B01")
                                                  : QByteArray("**\x18"
                                                               "B08");
            EXPECT_TRUE(rig.toShell.startsWith(answer)) << rig.toShell.toStdString();
        }
    }
}

TEST(ZModemMuxDetection, AHeldPatternStartIsShownWhenNothingCompletesIt) {
    MuxRig rig;
    rig.mux.shellOutput("prompt **");
    EXPECT_EQ(rig.terminal, "prompt ");
    EXPECT_TRUE(waitUntil([&] { return rig.terminal == "prompt **"; }, 30000));
    EXPECT_FALSE(rig.mux.isTransferring());
}

TEST(ZModemMuxDetection, AMultiByteCharacterSplitBetweenChunksShowsWhole) {
    emu::Terminal terminal(100);
    ZModemMux mux([](const QByteArray &) {});
    mux.onTerminalInput = [&](const QByteArray &b) { terminal.writeUtf8(std::string_view(b.constData(), b.size())); };
    const QByteArray zhong = QByteArray::fromStdString("\xe4\xb8\xad");
    mux.shellOutput("a" + zhong.left(1));
    mux.shellOutput(zhong.mid(1) + "b");
    EXPECT_EQ(terminal.buffer().getTextUtf8().substr(0, 5), "a\xe4\xb8\xad"
                                                            "b");
}

TEST(ZModemMuxTyping, TypedTextIsDroppedDuringATransferOnly) {
    MuxRig rig;
    EXPECT_TRUE(rig.mux.terminalWrite("ls\r"));
    rig.mux.shellOutput(kZrinit); // a remote receiver; no files: the transfer ends with ZFIN
    EXPECT_TRUE(rig.mux.isTransferring());
    EXPECT_FALSE(rig.mux.terminalWrite("typed"));
    // The remote side answers ZFIN with ZFIN; we close with "OO".
    rig.mux.shellOutput(hexHeader(8));
    EXPECT_FALSE(rig.mux.isTransferring());
    EXPECT_TRUE(rig.toShell.endsWith("OO"));
    EXPECT_TRUE(rig.mux.terminalWrite("pwd\r"));
    EXPECT_EQ(rig.typed, "ls\rpwd\r");
}

// The remote side that sends: every file is offered; without a handler the
// file is skipped and the sender moves on.
TEST(ZModemMuxReceive, OffersAreSkippedWithoutAHandlerAndWrittenWithOne) {
    for (const bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "handler" : "no handler");
        MuxRig rig;
        auto sink = std::make_shared<RecordingSink>();
        if (withHandler) {
            rig.mux.onFileOffer = [&](std::shared_ptr<ZModemRemoteOffer> offer) {
                EXPECT_EQ(offer->name(), "a.txt");
                offer->accept(0, sink);
            };
        }
        const std::string content(5000, 'z');
        rig.mux.shellOutput(kZrqinit);
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::ReadyToSend) {
                if (std::count(rig.remoteEvents.begin(), rig.remoteEvents.end(), Kind::ReadyToSend) == 1) {
                    rig.remote.offerFile({"a.txt", content.size(), {}, {}, 1, content.size()});
                } else {
                    rig.remote.finishTransfer();
                }
            } else if (e.kind == Kind::FileAccepted) {
                rig.remote.queueData(0, content);
                rig.remote.finishSending(content.size());
            } else if (e.kind == Kind::FileSkipped) {
                rig.remote.finishTransfer();
            }
        });
        EXPECT_FALSE(rig.mux.isTransferring());
        EXPECT_TRUE(rig.remote.isFinished());
        const bool skipped =
            std::find(rig.remoteEvents.begin(), rig.remoteEvents.end(), Kind::FileSkipped) != rig.remoteEvents.end();
        EXPECT_EQ(skipped, !withHandler);
        EXPECT_EQ(sink->ended, withHandler);
        EXPECT_EQ(sink->bytes.toStdString(), withHandler ? content : std::string());
    }
}

// A short or long file, a cancel from the remote side and a lost connection
// all fail the file being received; none of them ends it as whole.
TEST(ZModemMuxReceive, AnIncompleteFileFailsWithItsReason) {
    enum class Cut { ShortFile, LongFile, RemoteCancel, LostConnection };
    const struct {
        Cut cut;
        const char *reason;
    } cases[] = {
        {Cut::ShortFile, "the file ended after 50 of 100 bytes"},
        {Cut::LongFile, "the file ended after 150 of 100 bytes"},
        {Cut::RemoteCancel, "cancelled by the remote side"},
        {Cut::LostConnection, "the connection was lost"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        MuxRig rig;
        auto sink = std::make_shared<RecordingSink>();
        rig.mux.onFileOffer = [&](std::shared_ptr<ZModemRemoteOffer> offer) { offer->accept(0, sink); };
        rig.mux.shellOutput(kZrqinit);
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::ReadyToSend) {
                rig.remote.offerFile({"a.txt", 100, {}, {}, 1, 100});
            } else if (e.kind == Kind::FileAccepted) {
                rig.remote.queueData(0, std::string(50, 'x'));
                if (c.cut == Cut::ShortFile) {
                    rig.remote.finishSending(50);
                } else if (c.cut == Cut::LongFile) {
                    rig.remote.queueData(50, std::string(100, 'y'));
                    rig.remote.finishSending(150);
                }
            }
        });
        if (c.cut == Cut::RemoteCancel) {
            rig.mux.shellOutput(kCancel);
        } else if (c.cut == Cut::LostConnection) {
            rig.mux.shellClosed();
        }
        EXPECT_FALSE(sink->ended);
        EXPECT_EQ(sink->failure.toStdString(), c.reason);
        if (c.cut != Cut::ShortFile && c.cut != Cut::LongFile) {
            EXPECT_FALSE(rig.mux.isTransferring());
        }
    }
}

// Ends a transfer the remote side abandoned: 10 s without a frame, or Ctrl+C
// twice. The cancel sequence goes out and typed text passes again.
TEST(ZModemMuxAbandon, IdleTimeoutAndDoubleCtrlCCancel) {
    enum class How { Idle, CtrlCTwice, CtrlCFarApart, AlmostIdle };
    const struct {
        How how;
        const char *label;
        bool cancelled;
    } cases[] = {
        {How::Idle, "10 s of silence", true},
        {How::AlmostIdle, "9.9 s of silence", false},
        {How::CtrlCTwice, "Ctrl+C twice", true},
        {How::CtrlCFarApart, "Ctrl+C twice, further apart", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        MuxRig rig;
        rig.mux.shellOutput(kZrqinit);
        ASSERT_TRUE(rig.mux.isTransferring());
        rig.toShell.clear();
        switch (c.how) {
        case How::Idle: rig.clock += ZModemMux::kIdleTimeoutMs; break;
        case How::AlmostIdle: rig.clock += ZModemMux::kIdleTimeoutMs - 100; break;
        case How::CtrlCTwice:
            rig.mux.terminalWrite("\x03");
            rig.clock += 500;
            rig.mux.terminalWrite("\x03");
            break;
        case How::CtrlCFarApart:
            rig.mux.terminalWrite("\x03");
            rig.clock += ZModemMux::kCtrlCWindowMs + 1000;
            rig.mux.terminalWrite("\x03");
            break;
        }
        rig.mux.checkIdle();
        EXPECT_EQ(rig.mux.isTransferring(), !c.cancelled);
        EXPECT_EQ(rig.toShell.startsWith(QByteArray(8, '\x18')), c.cancelled) << rig.toShell.toStdString();
        EXPECT_EQ(rig.mux.terminalWrite("x"), c.cancelled);
    }
}

// A quiet sender is never asked again: over SSH nothing is lost on the way,
// so it is gone and its shell would run our header. Only frames it could have
// sent count as life; our own headers echoed back do not, and a run of them
// (or of damaged ones) ends the transfer at once. Either way the cancel
// sequence goes out once, nothing else, and typed text passes again.
TEST(ZModemMuxAbandon, OnlyThePeersFramesKeepATransferAlive) {
    const QByteArray zrpos = hexHeader(9), znak = hexHeader(6), zrinit = kZrinit;
    const QByteArray damaged = QByteArray("**\x18"
                                          "B0900000000ffff\r\n");
    const struct {
        const char *label;
        std::vector<QByteArray> echoes; // what comes back every 100 ms
        qint64 endsBy;                  // ms after the last frame; 0: within a run
        QByteArray sent;                // all that goes to the shell meanwhile
    } cases[] = {
        {"silence", {}, 10000, kCancel},
        {"our ZRPOS echoed", {zrpos}, 0, kCancel},
        // The first ZNAK may be a sender's: answered once, never again.
        {"our ZNAK and ZRINIT echoed", {znak, zrinit}, 0, zrinit + kCancel},
        // The first damaged header is asked about once.
        {"damaged headers", {damaged, damaged}, 0, znak + kCancel},
        {"shell text between frames", {"$ "}, 10000, kCancel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        MuxRig rig;
        rig.mux.shellOutput(kZrqinit);
        ASSERT_TRUE(rig.mux.isTransferring());
        rig.toShell.clear();
        rig.terminal.clear();
        const qint64 last = rig.clock;
        while (rig.mux.isTransferring() && rig.clock - last < 60000) {
            for (const QByteArray &e : c.echoes) {
                rig.mux.shellOutput(e);
            }
            rig.mux.checkIdle();
            rig.clock += 100;
        }
        EXPECT_FALSE(rig.mux.isTransferring());
        const qint64 took = rig.clock - 100 - last;
        if (c.endsBy == 0) {
            EXPECT_LT(took, 100 * emu::ZModemEngine::kMaxBadRun);
        } else {
            EXPECT_GE(took, c.endsBy - 100);
            EXPECT_LE(took, c.endsBy);
        }
        // Nothing of ours but the one cancel sequence.
        EXPECT_EQ(rig.toShell, c.sent) << rig.toShell.toStdString();
        EXPECT_TRUE(rig.mux.terminalWrite("x"));
        if (std::string(c.label) == "shell text between frames") {
            EXPECT_TRUE(rig.terminal.startsWith("$ $ ")) << rig.terminal.toStdString();
        }
    }
}

// While the file request waits for the user, output that arrives is queued
// behind it, never handled alongside: a cancel that arrives meanwhile ends
// the transfer only after the answer.
TEST(ZModemMuxOrder, OutputArrivingWhileARequestWaitsIsHandledAfterIt) {
    MuxRig rig;
    ZModemMux::Reply pending;
    rig.mux.onFileRequest = [&](ZModemMux::Reply reply) { pending = std::move(reply); };
    rig.mux.shellOutput(kZrinit);
    ASSERT_TRUE(pending);
    rig.mux.shellOutput(kCancel);
    EXPECT_TRUE(rig.mux.isTransferring()) << "handled alongside the waiting request";
    pending({});
    EXPECT_FALSE(rig.mux.isTransferring());
    // The empty answer finished the transfer (ZFIN) before the cancel was read.
    EXPECT_TRUE(rig.toShell.contains("**\x18"
                                     "B08"));
}

TEST(ZModemMuxSend, AnEmptyFileRequestFinishesAtOnce) {
    MuxRig rig;
    bool asked = false;
    rig.mux.onFileRequest = [&](ZModemMux::Reply reply) {
        asked = true;
        reply({});
    };
    rig.mux.shellOutput(kZrinit);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(rig.toShell.startsWith("**\x18"
                                       "B08"))
        << rig.toShell.toStdString();
}

// What the session's handlers write stays readable on the terminal: the
// result line of every file of a batch, beside its progress line, and the
// name actually written when the offered one was taken.
TEST(ZModemTransfersScreen, EveryFileOfABatchKeepsItsResultLine) {
    MuxRig rig;
    emu::Terminal terminal(1000);
    rig.mux.onTerminalInput = [&](const QByteArray &b) {
        terminal.writeUtf8(std::string_view(b.constData(), std::size_t(b.size())));
    };
    ZModemTransfers transfers([&](const QString &text) { terminal.write(text.toStdU32String()); });
    QTemporaryDir folder;
    QFile taken(QDir(folder.path()).filePath("b.txt"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    int asked = 0;
    transfers.pickFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        // The second file's picker is cancelled.
        if (++asked == 2) {
            co_return std::nullopt;
        }
        co_return folder.path();
    };
    transfers.attach(rig.mux);
    const std::vector<std::string> names = {"a.txt", "skip.txt", "b.txt"};
    const std::string content(3000, 'q');
    std::size_t next = 0;
    auto offerNext = [&] {
        if (next < names.size()) {
            const std::uint64_t left = names.size() - next;
            rig.remote.offerFile({names[next++], content.size(), {}, {}, left, left * content.size()});
        } else {
            rig.remote.finishTransfer();
        }
    };
    rig.mux.shellOutput(kZrqinit);
    rig.relay([&](const emu::ZModemEngine::Event &e) {
        if (e.kind == Kind::ReadyToSend || e.kind == Kind::FileSkipped) {
            offerNext();
        } else if (e.kind == Kind::FileAccepted) {
            rig.remote.queueData(0, content);
            rig.remote.finishSending(content.size());
        }
    });
    rig.mux.shellOutput("$ ");
    ASSERT_FALSE(rig.mux.isTransferring());
    const QString screen = QString::fromStdString(terminal.buffer().getTextUtf8());
    for (const char *line : {"a.txt: 100.0%\nReceived a.txt\n", "b.txt: 100.0%\nReceived b (1).txt\n$"}) {
        EXPECT_TRUE(screen.contains(QLatin1String(line))) << line << " not in:\n" << screen.toStdString();
    }
    EXPECT_FALSE(screen.contains("skip.txt: ")) << screen.toStdString();
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath("a.txt")));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath("skip.txt")));
}

// An upload ends with "Sent" only when the remote side took the file as it
// was offered; a file that changed after it was picked, or a receiver that
// asks for a place past its end, ends with "Failed".
TEST(ZModemMuxSend, AnUploadIsSentOnlyWhenTheRemoteSideTookTheWholeFile) {
    const struct {
        const char *label;
        qsizetype sizeAtSend; // the file's size once the remote side takes it (100 when picked)
        std::uint64_t acceptAt;
        const char *result;
    } cases[] = {
        {"unchanged", 100, 0, "Sent up.bin"},
        {"resumed", 100, 40, "Sent up.bin"},
        {"grew", 150, 0, "Failed up.bin: the file changed while it was sent (150 bytes sent of 100)"},
        {"shrank", 50, 0, "Failed up.bin: the file changed while it was sent (50 bytes sent of 100)"},
        {"asked past the end", 100, 200, "Failed up.bin: the remote side asked for byte 200 of a 100-byte file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        MuxRig rig;
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("up.bin");
        auto writeFile = [&](qsizetype size) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(size, 'u'));
        };
        writeFile(100);
        QString written;
        ZModemTransfers transfers([&](const QString &text) { written += text; });
        transfers.pickFile = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
        transfers.attach(rig.mux);
        rig.mux.shellOutput(kZrinit);
        writeFile(c.sizeAtSend);
        std::uint64_t arrived = 0;
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::FileOffered) {
                rig.remote.acceptFile(c.acceptAt);
            } else if (e.kind == Kind::FileData) {
                arrived += e.data.size();
            }
        });
        EXPECT_FALSE(rig.mux.isTransferring());
        EXPECT_TRUE(written.endsWith(QStringLiteral("\r\n%1\r\n").arg(c.result))) << written.toStdString();
        if (QString(c.result).startsWith("Sent")) {
            EXPECT_EQ(arrived, 100 - c.acceptAt);
        }
    }
}

// The receiver's ZRPOS can come more than once in one chunk (rz asks again on
// every time-out and every header at a place it does not hold). The engine
// takes them all before the multiplexer reads a byte: the data after each
// ZDATA header is still the file's data from that header's offset.
TEST(ZModemMuxSend, RepeatedPositionRequestsInOneChunkKeepTheDataInPlace) {
    for (const int copies : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(copies) + " ZRPOS in one chunk");
        MuxRig rig;
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("up.bin");
        QByteArray content(300000, '\0');
        for (qsizetype i = 0; i < content.size(); ++i) {
            content[i] = static_cast<char>((i * 7919) >> 8); // differs at every 64 KiB boundary
        }
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QString written;
        ZModemTransfers transfers([&](const QString &text) { written += text; });
        transfers.pickFile = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
        transfers.attach(rig.mux);
        rig.mux.shellOutput(kZrinit);
        // The remote side takes the offer; its answer reaches us repeated.
        const QByteArray offer = std::exchange(rig.toShell, {});
        for (const auto &e : rig.remote.feed(std::string_view(offer.constData(), std::size_t(offer.size())))) {
            ASSERT_EQ(e.kind, Kind::FileOffered);
            rig.remote.acceptFile(0);
        }
        const QByteArray rpos = QByteArray::fromStdString(rig.remote.takeOutgoing());
        rig.mux.shellOutput(rpos.repeated(copies));
        std::string arrived;
        bool ended = false;
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::FileData) {
                arrived += e.data;
            } else if (e.kind == Kind::FileEnd) {
                ended = true;
            }
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(arrived.size(), std::size_t(content.size()));
        EXPECT_TRUE(arrived == content.toStdString()) << "the remote file differs";
        EXPECT_TRUE(written.endsWith("up.bin: 100.0%\r\nSent up.bin\r\n")) << written.toStdString();
        EXPECT_FALSE(rig.mux.isTransferring());
    }
}

// An offered name lands as its last component inside the picked folder, or
// is refused; nothing is ever written beside or above the folder.
TEST(ZModemTransfersNames, AnOfferedPathLandsInsideThePickedFolderOrIsRefused) {
    ASSERT_FALSE(QFile::exists("/etc/x"));
    const struct {
        const char *offered;
        const char *lands; // nullptr: refused
    } cases[] = {
        {"../x", "x"},     {"dir/sub/a.txt", "a.txt"}, {"..\\x", "x"},
        {"/etc/x", "x"},   {"a\\b/c\\d.txt", "d.txt"}, {".", nullptr},
        {"..", nullptr},   {"dir/..", nullptr},        {"..\\..", nullptr},
        {"dir/", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered);
        QTemporaryDir root;
        const QString folder = QDir(root.path()).filePath("picked");
        ASSERT_TRUE(QDir().mkpath(folder));
        MuxRig rig;
        QString written;
        ZModemTransfers transfers([&](const QString &text) { written += text; });
        transfers.pickFolder = [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; };
        transfers.attach(rig.mux);
        const std::string content(1000, 'n');
        bool offered = false;
        bool skipped = false;
        rig.mux.shellOutput(kZrqinit);
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::ReadyToSend && !offered) {
                offered = true;
                rig.remote.offerFile({c.offered, content.size(), {}, {}, 1, content.size()});
            } else if (e.kind == Kind::FileAccepted) {
                rig.remote.queueData(0, content);
                rig.remote.finishSending(content.size());
            } else if (e.kind == Kind::FileSkipped || e.kind == Kind::ReadyToSend) {
                skipped = skipped || e.kind == Kind::FileSkipped;
                rig.remote.finishTransfer();
            }
        });
        const QStringList inFolder = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QStringList inRoot = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_EQ(inRoot, QStringList{"picked"});
        EXPECT_FALSE(QFile::exists("/etc/x"));
        if (c.lands) {
            EXPECT_EQ(inFolder, QStringList{c.lands});
            EXPECT_TRUE(written.contains(QStringLiteral("\r\nReceived %1\r\n").arg(c.lands))) << written.toStdString();
            EXPECT_FALSE(skipped);
        } else {
            EXPECT_TRUE(inFolder.isEmpty()) << inFolder.join(", ").toStdString();
            EXPECT_TRUE(written.contains(QStringLiteral("Skipped \"%1\": not a file name").arg(c.offered)))
                << written.toStdString();
            EXPECT_TRUE(skipped);
        }
        EXPECT_FALSE(rig.mux.isTransferring());
    }
}

// A name offered by a hostile sender: stored under the local-name rule, and
// shown with its control characters as escapes and its length bounded, so it
// can neither drive the terminal nor forge a result line.
TEST(ZModemTransfersNames, AHostileNameCannotDriveTheTerminal) {
    const QString longPath = QString("very-long-folder/").repeated(170) + "f:1.txt"; // 2,900 bytes
    const struct {
        QString offered;
        QString lands;
        QString shown; // in the progress line
    } cases[] = {
        {"\x1b[2J\x1b[31mRED\x07", "_[2J_[31mRED_", "\\x1b[2J\\x1b[31mRED\\x07"},
        {"x \x1b[6n", "x _[6n", "x \\x1b[6n"},
        {"fake\r\x1b[K Received ok.bin", "fake_[K Received ok.bin", "fake\\x0d\\x1b[K Received ok.bin"},
        {"two\nlines", "two_lines", "two\\x0alines"},
        {QString::fromUtf8("del\x7f c1\xc2\x9b[31m"), QString::fromUtf8("del\x7f c1\xc2\x9b[31m"), "del\\x7f c1\\x9b[31m"},
        {"12:30:00.log", "12-30-00.log", "12:30:00.log"},
        {longPath, "f-1.txt", "very-long-folder/very-long-folder/very-long-f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offered.left(40).toStdString());
        QTemporaryDir folder;
        MuxRig rig;
        QString written;
        ZModemTransfers transfers([&](const QString &text) { written += text; });
        transfers.pickFolder = [&]() -> QCoro::Task<std::optional<QString>> { co_return folder.path(); };
        transfers.attach(rig.mux);
        const std::string content(1000, 'n');
        bool offered = false;
        rig.mux.shellOutput(kZrqinit);
        rig.relay([&](const emu::ZModemEngine::Event &e) {
            if (e.kind == Kind::ReadyToSend && !offered) {
                offered = true;
                rig.remote.offerFile({c.offered.toStdString(), content.size(), {}, {}, 1, content.size()});
            } else if (e.kind == Kind::ReadyToSend) {
                rig.remote.finishTransfer();
            } else if (e.kind == Kind::FileAccepted) {
                rig.remote.queueData(0, content);
                rig.remote.finishSending(content.size());
            }
        });
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{c.lands});
        EXPECT_TRUE(written.contains(c.shown)) << written.toStdString();
        // What is left once the lines' own controls are taken out holds none.
        QString rest = written;
        rest.replace("\r\x1b[K", "\n").replace("\r\n", "\n");
        for (const QString &line : rest.split('\n')) {
            for (const QChar ch : line) {
                EXPECT_FALSE(ch.unicode() < 0x20 || (ch.unicode() >= 0x7f && ch.unicode() <= 0x9f))
                    << "U+" << std::hex << unsigned(ch.unicode()) << " in " << line.toStdString();
            }
            EXPECT_LE(line.size(), ZModemTransfers::kShownNameMax + 40) << line.toStdString();
        }
        EXPECT_FALSE(rig.mux.isTransferring());
    }
}

// While the user picks (a folder for an offered file, or the file to send)
// the remote side waits for us: silence then is no reason to give up. The
// idle clock starts again with the answer.
TEST(ZModemMuxAbandon, NoIdleCancelWhileAPickerIsOpen) {
    for (const bool remoteSends : {true, false}) {
        SCOPED_TRACE(remoteSends ? "folder picker for an offered file" : "file picker for a waiting receiver");
        MuxRig rig;
        std::shared_ptr<ZModemRemoteOffer> offer;
        ZModemMux::Reply reply;
        rig.mux.onFileOffer = [&](std::shared_ptr<ZModemRemoteOffer> o) { offer = std::move(o); };
        rig.mux.onFileRequest = [&](ZModemMux::Reply r) { reply = std::move(r); };
        if (remoteSends) {
            rig.mux.shellOutput(kZrqinit);
            rig.relay([&](const emu::ZModemEngine::Event &e) {
                if (e.kind == Kind::ReadyToSend) {
                    rig.remote.offerFile({"a.txt", 10, {}, {}, 1, 10});
                }
            });
            ASSERT_TRUE(offer);
        } else {
            rig.mux.shellOutput(kZrinit);
            ASSERT_TRUE(reply);
        }
        rig.clock += 10 * ZModemMux::kIdleTimeoutMs;
        rig.mux.checkIdle();
        EXPECT_TRUE(rig.mux.isTransferring()) << "cancelled while the picker was open";
        if (remoteSends) {
            offer->accept(0, std::make_shared<RecordingSink>());
        } else {
            reply({});
        }
        rig.mux.checkIdle();
        EXPECT_TRUE(rig.mux.isTransferring()) << "the time spent picking counted as silence";
        rig.clock += ZModemMux::kIdleTimeoutMs;
        rig.mux.checkIdle();
        EXPECT_FALSE(rig.mux.isTransferring()) << "silence after the answer was never noticed";
    }
}

} // namespace
