// Our sender against lrzsz's rz and our receiver against its sz, each through
// a relay that delays, splits, merges and stalls the bytes at random, seed by
// seed, every file compared byte for byte.
#include "session/zmodem/ZModemMux.h"
#include "session/zmodem/ZModemTransfers.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <random>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// rz's shortest time-out (a second); a long stall outlasts it.
constexpr int kRzTimeoutTenths = 10;
constexpr int kLongStallMs = 1300;

// One direction of the relay: bytes wait in a queue and leave in pieces of
// random size after random pauses, so what arrives during a pause leaves
// with what was waiting. At most one pause is long.
class JitterLane {
public:
    JitterLane(unsigned seed, int longStallMs, std::function<void(const QByteArray &)> deliver)
        : _rng(seed), _longStallMs(longStallMs), _deliver(std::move(deliver)) {
        _longStallIn = pick(5, 60);
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] { step(); });
    }
    void push(const QByteArray &bytes) {
        _queue += bytes;
        if (!_timer.isActive()) {
            _timer.start(pause());
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(_rng); }
    int pause() {
        if (_longStallMs > 0 && --_longStallIn == 0) {
            return _longStallMs;
        }
        const int r = pick(0, 99);
        return r < 60 ? 0 : r < 90 ? pick(1, 5) : pick(10, 60);
    }
    void step() {
        const int r = pick(0, 99);
        const int most = r < 30 ? 64 : r < 80 ? 4096 : static_cast<int>(_queue.size());
        const qsizetype n = std::min<qsizetype>(_queue.size(), pick(1, std::max(most, 1)));
        const QByteArray piece = _queue.left(n);
        _queue.remove(0, n);
        if (!_queue.isEmpty()) {
            _timer.start(pause());
        }
        _deliver(piece);
    }

    std::mt19937 _rng;
    int _longStallMs;
    int _longStallIn = 0;
    std::function<void(const QByteArray &)> _deliver;
    QByteArray _queue;
    QTimer _timer;
};

QByteArray stressBytes(qsizetype size, unsigned seed) {
    std::mt19937 gen(seed);
    QByteArray out(size, '\0');
    for (char &c : out) {
        c = static_cast<char>(gen());
    }
    return out;
}

QByteArray stressRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct StressRun {
    bool ended = false; // the child exited and the transfer is over on our side
    QString terminal;   // what the transfers wrote
    int exitCode = -1;
    int rewinds = 0; // ZRPOS headers from the child beyond the first
    QByteArray childErr;
};

// Runs program with args in folder against a multiplexer with the session's
// handlers, the relay between them, until both sides are done.
StressRun runThroughRelay(unsigned seed, int longStallMs, const QString &program, const QStringList &args,
                          const QString &folder, const std::function<void(ZModemTransfers &)> &setUp) {
    StressRun run;
    QProcess child;
    child.setWorkingDirectory(folder);
    JitterLane toChild(seed * 2 + 1, longStallMs, [&](const QByteArray &b) { child.write(b); });
    ZModemMux mux([&](const QByteArray &b) { toChild.push(b); });
    // The idle limit is not what is tried here.
    mux.now = [] { return qint64(0); };
    ZModemTransfers transfers([&](const QString &text) { run.terminal += text; });
    setUp(transfers);
    transfers.attach(mux);
    JitterLane toMux(seed * 2, 0, [&](const QByteArray &b) { mux.shellOutput(b); });
    static const QByteArray zrpos = QByteArrayLiteral("**\x18"
                                                      "B09");
    QByteArray tail; // a header cut by a read is counted with the next one
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
        const QByteArray bytes = child.readAllStandardOutput();
        const QByteArray scan = tail + bytes;
        for (qsizetype at = scan.indexOf(zrpos); at >= 0; at = scan.indexOf(zrpos, at + 1)) {
            ++run.rewinds;
        }
        tail = scan.right(zrpos.size() - 1);
        toMux.push(bytes);
    });
    QObject::connect(&child, &QProcess::readyReadStandardError, [&] { run.childErr += child.readAllStandardError(); });
    bool exited = false;
    QObject::connect(&child, &QProcess::finished, [&](int code, QProcess::ExitStatus status) {
        exited = true;
        run.exitCode = status == QProcess::NormalExit ? code : -1;
    });
    child.start(program, args);
    if (!child.waitForStarted(30000)) {
        return run;
    }
    run.ended = waitUntil([&] { return exited && !mux.isTransferring(); }, 60000);
    if (!exited) {
        child.kill();
        child.waitForFinished(10000);
    }
    run.rewinds = std::max(0, run.rewinds - 1); // the first asks for the start
    return run;
}

// The result line the transfers wrote for name, or empty.
QString resultLine(const QString &terminal, const QString &name) {
    const QRegularExpression line(
        QStringLiteral("\r\n((?:Sent|Received|Failed) %1[^\r]*)\r\n").arg(QRegularExpression::escape(name)));
    const auto m = line.match(terminal);
    return m.hasMatch() ? m.captured(1) : QString();
}

constexpr unsigned kSeeds = 12;

// Whatever the relay does, a file reported as sent is on the far side byte
// for byte and one that is not ends with a "Failed" line; and as the relay
// loses nothing, every file is sent. rz damages a packet every so many bytes
// (its own debugging switch) and, behind a long stall, runs into its
// time-out: both make it ask again while our data is on its way.
TEST(ZModemStress, OurSenderAgainstRzThroughAJitteryRelay) {
    unsigned sent = 0;
    int rewinds = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QTemporaryDir local, remote;
        std::mt19937 pick(seed);
        const QByteArray content = stressBytes(std::uniform_int_distribution<int>(16000, 120000)(pick), seed);
        const int damageEvery = std::uniform_int_distribution<int>(10000, 60000)(pick);
        const QString path = QDir(local.path()).filePath("up.bin");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const StressRun r =
            runThroughRelay(seed, seed % 6 == 0 ? kLongStallMs : 0, "rz",
                            {"-q", "-t", QString::number(kRzTimeoutTenths), "--errors", QString::number(damageEvery)},
                            remote.path(), [&](ZModemTransfers &t) {
                                t.pickFile = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
                            });
        ASSERT_TRUE(r.ended) << r.terminal.toStdString() << r.childErr.toStdString();
        rewinds += r.rewinds;
        const QString result = resultLine(r.terminal, "up.bin");
        EXPECT_TRUE(result == "Sent up.bin" || result.startsWith("Failed up.bin: ")) << r.terminal.toStdString();
        if (result == "Sent up.bin") {
            ++sent;
            EXPECT_EQ(r.exitCode, 0) << r.childErr.toStdString();
        }
        // Whatever either side says, rz never keeps a wrong file as done.
        if (r.exitCode == 0 || result == "Sent up.bin") {
            const QByteArray arrived = stressRead(QDir(remote.path()).filePath("up.bin"));
            EXPECT_EQ(arrived.size(), content.size()) << "rewinds " << r.rewinds;
            EXPECT_TRUE(arrived == content) << "the remote file differs; rewinds " << r.rewinds;
        }
    }
    EXPECT_EQ(sent, kSeeds);
    EXPECT_GT(rewinds, int(kSeeds)) << "rz hardly asked again: the rewinds went untried";
}

// The same relay between sz and our receiver: every file arrives whole and
// says so, and none is reported received unless it is.
TEST(ZModemStress, OurReceiverAgainstSzThroughAJitteryRelay) {
    unsigned received = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        QTemporaryDir local, remote;
        std::mt19937 pick(seed + 100);
        const QByteArray content = stressBytes(std::uniform_int_distribution<int>(20000, 200000)(pick), seed + 100);
        {
            QFile f(QDir(remote.path()).filePath("down.bin"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString folder = local.path();
        const StressRun r = runThroughRelay(seed, 0, "sz", {"-q", "down.bin"}, remote.path(), [&](ZModemTransfers &t) {
            t.pickFolder = [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; };
        });
        ASSERT_TRUE(r.ended) << r.terminal.toStdString() << r.childErr.toStdString();
        const QString result = resultLine(r.terminal, "down.bin");
        const QString written = QDir(local.path()).filePath("down.bin");
        EXPECT_TRUE(result == "Received down.bin" || result.startsWith("Failed down.bin: "))
            << r.terminal.toStdString();
        if (result == "Received down.bin") {
            ++received;
            EXPECT_TRUE(stressRead(written) == content) << "the received file differs";
        } else {
            EXPECT_FALSE(QFile::exists(written)) << "a partial file was left";
        }
    }
    EXPECT_EQ(received, kSeeds);
}

} // namespace
