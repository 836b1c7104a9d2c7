// Throughput of a remote `cat` of a large file through our SSH client (worker
// thread, channel flow control, delivery on the event loop; decoded, or
// written into the emulator)
// against OpenSSH's ssh client writing to /dev/null, over loopback.
// Our benchmarks time the transfer alone; OpenSSH's runs include its
// connection set-up, which BM_OpenSshConnectOnly times by itself so that it
// can be taken off (BM_TolvexConnectOnly is ours, for comparison).
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "session/codec/TerminalCodec.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"
#include "support/TempHome.h"
#include "session/SessionStores.h"
#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {
constexpr qint64 kFileSize = 200LL * 1024 * 1024;

struct World {
    SshdFixture sshd;
    QTemporaryDir dir;
    QString file = QStringLiteral("/tmp/tolvex-bench-200m.txt");
    QString key;
    QString error;
    bool ready = false;

    World() {
        if (!SshdFixture::userReady(&error)) {
            return;
        }
        auto pair = SshdFixture::makeKey("ed25519", "");
        if (!pair) {
            error = "ssh-keygen failed";
            return;
        }
        sshd.authorize(pair->publicKey);
        key = dir.filePath("id");
        QFile k(key);
        k.open(QIODevice::WriteOnly);
        k.write(pair->privateKey.toUtf8());
        k.close();
        k.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!sshd.start(&error)) {
            return;
        }
        QFile f(file);
        if (f.size() != kFileSize && f.open(QIODevice::WriteOnly)) {
            QByteArray line("the quick brown fox jumps over the lazy dog 0123456789 ");
            line += QString::fromUtf8("中文字符").toUtf8();
            line += '\n';
            QByteArray block;
            while (block.size() < 1 << 20) {
                block += line;
            }
            block.truncate(1 << 20);
            for (qint64 i = 0; i < kFileSize / block.size(); ++i) {
                f.write(block);
            }
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        }
        ready = true;
    }
};

World &world() {
    static World w;
    return w;
}

void connectAndLogIn(SshClient &c, const World &w) {
    SshConnectOptions o;
    o.host = "127.0.0.1";
    o.port = w.sshd.port();
    o.username = SshdFixture::user();
    o.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> { co_return HostKeyDecision::AcceptOnce; };
    runTask(c.connect(o));
    SshCredentials cr;
    cr.username = SshdFixture::user();
    cr.password = SshdFixture::password();
    runTask(c.authenticate(cr));
}

// OpenSSH's client with our key, output to /dev/null; false when it failed.
bool runOpenSsh(const World &w, const QStringList &extra, const QString &command) {
    QProcess ssh;
    ssh.setStandardOutputFile(QProcess::nullDevice());
    ssh.start("ssh", extra + QStringList{"-q", "-F", "/dev/null", "-i", w.key, "-o", "StrictHostKeyChecking=no", "-o",
                                         "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", "-p",
                                         QString::number(w.sshd.port()), SshdFixture::user() + "@127.0.0.1", command});
    ssh.waitForFinished(600000);
    return ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0;
}

void BM_TolvexClientCat(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SshClient c;
        connectAndLogIn(c, w);
        auto ch = runTask(c.openExec("cat " + w.file));
        state.ResumeTiming();
        auto codec = TerminalCodec::forLabel("utf-8");
        qint64 bytes = 0, chars = 0;
        bool closed = false;
        QObject::connect(ch.get(), &SshChannel::data, [&](const QByteArray &b) {
            bytes += b.size();
            chars += codec->decode(b).size();
        });
        QObject::connect(ch.get(), &SshChannel::closed, [&] { closed = true; });
        ch->start();
        waitUntil([&] { return closed; }, 600000);
        if (bytes != kFileSize) {
            state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(chars);
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}
BENCHMARK(BM_TolvexClientCat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TolvexClientCatIntoTerminal(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SshClient c;
        connectAndLogIn(c, w);
        auto ch = runTask(c.openExec("cat " + w.file));
        state.ResumeTiming();
        emu::Terminal terminal(1000);
        qint64 bytes = 0, chars = 0;
        bool closed = false;
        QObject::connect(ch.get(), &SshChannel::data, [&](const QByteArray &b) {
            bytes += b.size();
            terminal.writeUtf8(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
        });
        QObject::connect(ch.get(), &SshChannel::closed, [&] { closed = true; });
        ch->start();
        waitUntil([&] { return closed; }, 600000);
        if (bytes != kFileSize) {
            state.SkipWithError("short read");
        }
        benchmark::DoNotOptimize(chars);
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}
BENCHMARK(BM_TolvexClientCatIntoTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole session: reConnect, then the shell's `cat` through the pseudo-terminal
// into the emulator, until the terminal has been handed every byte.
void BM_TermModelCatIntoTerminal(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    TempHome home;
    openSessionStores();
    TermModel::pauses() = {0, 0, 0};
    SessionPrompts::instance().verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
        co_return HostKeyDecision::AcceptOnce;
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_shared<HostModel>();
        host->id = "bench";
        host->ipAddress = "127.0.0.1";
        host->port = w.sshd.port();
        host->username = SshdFixture::user();
        host->password = SshdFixture::password();
        host->encoding = "utf-8";
        auto terminal = std::make_shared<emu::Terminal>(1000);
        DataWrittenController sink;
        TermModel m(terminal, host, "bench", nullptr);
        startDetached(m.reConnect(&sink));
        waitUntil([&] { return m.connectionState() == TermModel::Connected && m.session; }, 20000);
        if (!m.session) {
            state.SkipWithError("no session");
            break;
        }
        // Raw output: every byte of the file reaches the terminal as it is.
        terminal->textInput(U"stty -echo -onlcr; echo READY-$((1+1))\r");
        waitUntil([&] { return terminal->buffer().getTextUtf8().find("READY-2") != std::string::npos; }, 10000);
        qint64 bytes = 0;
        QObject::connect(m.session.get(), &SshChannel::data, [&](const QByteArray &b) { bytes += b.size(); });
        state.ResumeTiming();
        terminal->textInput((U"cat " + w.file.toStdU32String() + U"\r"));
        waitUntil([&] { return bytes >= kFileSize; }, 600000);
        state.PauseTiming();
        if (bytes < kFileSize) {
            state.SkipWithError("short read");
        }
        state.SetBytesProcessed(state.bytes_processed() + kFileSize);
        m.release();
        state.ResumeTiming();
    }
    closeSessionStores();
}
BENCHMARK(BM_TermModelCatIntoTerminal)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenSshClientCat(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!runOpenSsh(w, {}, "cat " + w.file)) {
            state.SkipWithError("ssh failed");
        }
        state.SetBytesProcessed(state.bytes_processed() + kFileSize);
    }
}
BENCHMARK(BM_OpenSshClientCat)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same with a pseudo-terminal, as an interactive session reads it.
void BM_OpenSshClientCatWithPty(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!runOpenSsh(w, {"-tt"}, "stty -onlcr; cat " + w.file)) {
            state.SkipWithError("ssh failed");
        }
        state.SetBytesProcessed(state.bytes_processed() + kFileSize);
    }
}
BENCHMARK(BM_OpenSshClientCatWithPty)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OpenSshConnectOnly(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!runOpenSsh(w, {}, "true")) {
            state.SkipWithError("ssh failed");
        }
    }
}
BENCHMARK(BM_OpenSshConnectOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_TolvexConnectOnly(benchmark::State &state) {
    World &w = world();
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        SshClient c;
        connectAndLogIn(c, w);
        auto r = runTask(c.exec("true"));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TolvexConnectOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
