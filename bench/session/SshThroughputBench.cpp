// Throughput of a remote `cat` of a large file through our SSH client (worker
// thread, channel flow control, delivery on the event loop; decoded, or
// written into the emulator)
// against OpenSSH's ssh client writing to /dev/null, over loopback.
// Our benchmarks time the transfer alone; OpenSSH's runs include its
// connection set-up, which BM_OpenSshConnectOnly times by itself so that it
// can be taken off (BM_TolvexConnectOnly is ours, for comparison).
#include "core/common/util/Task.h"
#include "emulator/core/Terminal.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/ui/TerminalView.h"
#include "session/BenchLoop.h"
#include "session/KeyedSshd.h"
#include "core/model/HighlightModel.h"
#include "session/highlight/KeywordRules.h"
#include "session/codec/TerminalCodec.h"
#include "session/ssh/SshClient.h"
#include "session/term/TermModel.h"
#include "support/TempHome.h"
#include "session/SessionStores.h"
#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"
#include "support/RunTask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

using namespace tolvex;
using namespace tolvex::test;

namespace {
constexpr qint64 kFileSize = 200LL * 1024 * 1024;

struct World : bench::KeyedSshd {
    // Lines end in CR LF, as a pseudo-terminal with output processing on
    // delivers them; the sessions that read the file turn that processing
    // off, so the server's side costs the same for every client.
    QString file = QStringLiteral("/tmp/tolvex-bench-200m-crlf.txt");
    bool ready = false;

    World() {
        if (!start()) {
            return;
        }
        QFile f(file);
        if (f.size() != kFileSize && f.open(QIODevice::WriteOnly)) {
            QByteArray line("the quick brown fox jumps over the lazy dog 0123456789 ");
            line += QString::fromUtf8("中文字符").toUtf8();
            line += "\r\n";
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

// Every case runs against the one world, or is skipped with its reason.
template <void (*Body)(benchmark::State &, World &)>
void inWorld(benchmark::State &state) {
    static World w;
    if (!w.ready) {
        state.SkipWithError(w.error.toStdString().c_str());
        return;
    }
    Body(state, w);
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
    ssh.start("ssh",
              extra + w.openSshOptions("-p", w.sshd.port()) + QStringList{SshdFixture::user() + "@127.0.0.1", command});
    ssh.waitForFinished(600000);
    return ssh.exitStatus() == QProcess::NormalExit && ssh.exitCode() == 0;
}

// A remote `cat` of the file through our client, each chunk handed to `take`.
void ourCat(benchmark::State &state, World &w, const std::function<void(const QByteArray &)> &take) {
    for (auto _ : state) {
        state.PauseTiming();
        SshClient c;
        connectAndLogIn(c, w);
        auto ch = runTask(c.openExec("cat " + w.file));
        state.ResumeTiming();
        qint64 bytes = 0;
        bool closed = false;
        QObject::connect(ch.get(), &SshChannel::data, [&](const QByteArray &b) {
            bytes += b.size();
            take(b);
        });
        QObject::connect(ch.get(), &SshChannel::closed, [&] { closed = true; });
        ch->start();
        waitUntil([&] { return closed; }, 600000);
        if (bytes != kFileSize) {
            state.SkipWithError("short read");
        }
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}

void BM_TolvexClientCat(benchmark::State &state, World &w) {
    auto codec = TerminalCodec::forLabel("utf-8");
    qint64 chars = 0;
    ourCat(state, w, [&](const QByteArray &b) { chars += codec->decode(b).size(); });
    benchmark::DoNotOptimize(chars);
}
BENCHMARK(inWorld<BM_TolvexClientCat>)
    ->Name("BM_TolvexClientCat")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_TolvexClientCatIntoTerminal(benchmark::State &state, World &w) {
    emu::Terminal terminal(1000);
    ourCat(state, w, [&](const QByteArray &b) {
        terminal.writeUtf8(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    });
}
BENCHMARK(inWorld<BM_TolvexClientCatIntoTerminal>)
    ->Name("BM_TolvexClientCatIntoTerminal")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// What a whole-session benchmark runs in: a home of its own with the
// session stores open, no pauses, and any host key accepted.
struct SessionBenchHome {
    // What the benchmark's sessions are given.
    static TermEnvironment environment() {
        TermEnvironment env;
        env.pauses = {0, 0, 0};
        env.prompts.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> {
            co_return HostKeyDecision::AcceptOnce;
        };
        return env;
    }
    TempHome home;
    SessionBenchHome() { openSessionStores(); }
    ~SessionBenchHome() { closeSessionStores(); }
};

std::shared_ptr<HostModel> benchHost(const World &w) {
    auto host = std::make_shared<HostModel>();
    host->id = "bench";
    host->ipAddress = "127.0.0.1";
    host->port = w.sshd.port();
    host->username = SshdFixture::user();
    host->password = SshdFixture::password();
    host->encoding = "utf-8";
    return host;
}

// The whole session: reConnect, then the shell's `cat` through the pseudo-terminal
// into the emulator, until the terminal has been handed every byte.
void BM_TermModelCatIntoTerminal(benchmark::State &state, World &w) {
    SessionBenchHome home;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = benchHost(w);
        auto terminal = std::make_shared<emu::Terminal>(1000);
        DataWrittenController sink;
        TermModel m(terminal, host, "bench", nullptr, SessionBenchHome::environment());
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
}
BENCHMARK(inWorld<BM_TermModelCatIntoTerminal>)
    ->Name("BM_TermModelCatIntoTerminal")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A shown terminal view over a logged-in session, painted as the application
// paints it: the highlight rules run before each paint of the viewport.
struct PaintedSession {
    std::shared_ptr<emu::Terminal> terminal = std::make_shared<emu::Terminal>(1000);
    DataWrittenController sink;
    std::unique_ptr<TermModel> model;
    std::unique_ptr<emu::TerminalView> view;
    KeywordRules rules;
    int paints = 0;
    std::function<void()> afterPaint;

    struct Filter : QObject {
        PaintedSession *s;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Paint) {
                // As the session view does: the rows in view.
                const auto [first, last] = s->view->renderTerminal().linesInView();
                s->model->highlightKeywords(s->rules, KeywordHighlighter::Rows{first, last});
                ++s->paints;
                if (s->afterPaint) {
                    // Runs once the paint and its flush are done.
                    QMetaObject::invokeMethod(qApp, s->afterPaint, Qt::QueuedConnection);
                }
            }
            return false;
        }
    } filter;

    explicit PaintedSession(const World &w) {
        model = std::make_unique<TermModel>(terminal, benchHost(w), "bench", nullptr, SessionBenchHome::environment());
        view = std::make_unique<emu::TerminalView>(terminal, model->terminalController.get());
        emu::TerminalStyle style;
        style.fontSize = 14;
        style.fontFamily = QStringLiteral("DejaVu Sans Mono");
        view->setTextStyle(style);
        view->resize(1400, 800);
        view->show();
        filter.s = this;
        view->viewport()->installEventFilter(&filter);
        std::vector<std::shared_ptr<HighlightModel>> hl;
        for (const char *re : {"error|fail(ed)?", "warn(ing)?", "\\b\\d{1,3}(\\.\\d{1,3}){3}\\b"}) {
            auto m = std::make_shared<HighlightModel>();
            m->regex = QString::fromLatin1(re);
            m->color = QStringLiteral("#ff5050");
            hl.push_back(m);
        }
        rules.sync(hl);
    }
    ~PaintedSession() {
        if (view) {
            view->viewport()->removeEventFilter(&filter);
        }
    }

    bool connect() {
        startDetached(model->reConnect(&sink));
        bench::loopUntil([&] { return model->connectionState() == TermModel::Connected && model->session; }, 20000);
        return model->session != nullptr;
    }
    // Raw output with no echo of the command, or the shell with its echo.
    bool prompt(const char *stty) {
        terminal->textInput(QString::fromLatin1(stty).toStdU32String() + U"; echo READY-$((1+1))\r");
        return bench::loopUntil([&] { return terminal->buffer().getTextUtf8().find("READY-2") != std::string::npos; },
                                10000);
    }
};

// The whole session's `cat` until the view has painted its last output,
// against `ssh -tt` writing to /dev/null (BM_OpenSshClientCatWithPty).
void BM_TermModelCatPainted(benchmark::State &state, World &w) {
    SessionBenchHome home;
    for (auto _ : state) {
        state.PauseTiming();
        {
            PaintedSession s(w);
            if (!s.connect() || !s.prompt("stty -echo -onlcr")) {
                state.SkipWithError("no session");
                break;
            }
            qint64 bytes = 0;
            int paintsAtEnd = -1;
            QObject::connect(s.model->session.get(), &SshChannel::data, [&](const QByteArray &b) {
                bytes += b.size();
                if (bytes >= kFileSize && paintsAtEnd < 0) {
                    paintsAtEnd = s.paints;
                }
            });
            const int paintsBefore = s.paints;
            state.ResumeTiming();
            s.terminal->textInput((U"cat " + w.file.toStdU32String() + U"\r"));
            bench::loopUntil([&] { return paintsAtEnd >= 0 && s.paints > paintsAtEnd; }, 600000);
            state.PauseTiming();
            if (bytes < kFileSize) {
                state.SkipWithError("short read");
            }
            state.counters["paints"] = s.paints - paintsBefore;
            state.SetBytesProcessed(state.bytes_processed() + kFileSize);
            s.model->release();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(inWorld<BM_TermModelCatPainted>)
    ->Name("BM_TermModelCatPainted")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Key echo at an idle shell prompt: from the key press given to the view to
// the end of the paint that shows the echoed character, one key at a time.
void BM_TermModelKeyEchoPainted(benchmark::State &state, World &w) {
    SessionBenchHome home;
    constexpr int kKeys = 200;
    std::vector<double> samples;
    for (auto _ : state) {
        PaintedSession s(w);
        if (!s.connect() || !s.prompt("stty echo")) {
            state.SkipWithError("no session");
            break;
        }
        // Typed into an active window, as xterm's peer is (its cursor a filled block).
        s.view->activateWindow();
        s.view->setFocus();
        bench::loopUntil([&] { return s.view->hasFocus(); }, 5000);
        const emu::Buffer &buffer = s.terminal->buffer();
        const int promptX = s.terminal->buffer().cursorX();
        // One event loop for all keys, driven by a timer and the paints: the
        // harness does no work of its own on the UI thread while an echo is
        // on its way (its peer's harness is a process of its own).
        QEventLoop loop;
        QTimer gap;
        gap.setSingleShot(true);
        gap.setTimerType(Qt::PreciseTimer);
        gap.setInterval(30); // a pause between keys, as typing has: the view is idle when the key comes
        QElapsedTimer clock;
        int wantX = -1;
        int sent = 0;
        bool killing = false;
        QObject::connect(&gap, &QTimer::timeout, &loop, [&] {
            // Short lines: the line is killed now and then, so the echo never wraps.
            if (sent % 40 == 39 && !killing && buffer.cursorX() != promptX) {
                killing = true;
                s.terminal->textInput(U"\x15");
                return;
            }
            wantX = buffer.cursorX() + 1;
            ++sent;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(s.view.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QCoreApplication::sendEvent(s.view.get(), &release);
        });
        s.afterPaint = [&] {
            if (killing && buffer.cursorX() == promptX) {
                killing = false;
                gap.start();
            } else if (wantX >= 0 && buffer.cursorX() == wantX) {
                samples.push_back(double(clock.nsecsElapsed()) / 1e6);
                wantX = -1;
                if (sent < kKeys)
                    gap.start();
                else
                    loop.quit();
            }
        };
        QTimer::singleShot(kKeys * 1000, &loop, &QEventLoop::quit);
        gap.start();
        loop.exec();
        if (samples.size() != static_cast<std::size_t>(kKeys))
            state.SkipWithError("no echo");
        s.afterPaint = nullptr;
        s.model->release();
    }
    state.counters["median_ms"] = bench::median(samples);
    state.counters["p95_ms"] = bench::quantile(samples, 0.95);
    state.counters["worst_ms"] = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
}
BENCHMARK(inWorld<BM_TermModelKeyEchoPainted>)
    ->Name("BM_TermModelKeyEchoPainted")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A window for a driver outside the process: its id goes into the file named
// by TOLVEX_ECHO_WINDOW (read once into idFile), and the event loop runs until
// that file is removed. XEchoLatency then times the window exactly as it times
// xterm's (an XTest key to the damage of the window). False when the id could
// not be written.
bool handToDriver(benchmark::State &state, const QString &idFile, QWidget &window) {
    QFile out(idFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(window.winId())) <= 0) {
        state.SkipWithError("cannot write the window's id");
        return false;
    }
    out.close();
    // The driver's keys arrive as X events; this only waits for its end.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (!QFile::exists(idFile))
            loop.quit();
    });
    check.start(250);
    loop.exec();
    return true;
}

// The file handToDriver writes to; empty (and the case skipped) when unnamed.
QString driverFile(benchmark::State &state) {
    const QString idFile = qEnvironmentVariable("TOLVEX_ECHO_WINDOW");
    if (idFile.isEmpty())
        state.SkipWithError("TOLVEX_ECHO_WINDOW names no file");
    return idFile;
}

// The session and view of BM_TermModelKeyEchoPainted, typed by the driver.
void BM_TermModelEchoWindow(benchmark::State &state, World &w) {
    const QString idFile = driverFile(state);
    if (idFile.isEmpty())
        return;
    SessionBenchHome home;
    for (auto _ : state) {
        PaintedSession s(w);
        if (!s.connect() || !s.prompt("stty echo")) {
            state.SkipWithError("no session");
            break;
        }
        const bool handed = handToDriver(state, idFile, *s.view->window());
        s.model->release();
        if (!handed)
            break;
    }
}
BENCHMARK(inWorld<BM_TermModelEchoWindow>)
    ->Name("BM_TermModelEchoWindow")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// What any Qt Widgets window costs before a terminal does anything: a bare
// widget that draws each key's text at once, no session, no emulator. Handed
// to the same driver as BM_TermModelEchoWindow, its key-to-damage time is the
// floor under ours on this display.
struct BareEchoWidget : QWidget {
    QString text;
    void keyPressEvent(QKeyEvent *e) override {
        text += e->text();
        if (text.size() > 60)
            text.clear();
        repaint(line());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(line(), Qt::black);
        p.setPen(Qt::white);
        p.drawText(line(), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    QRect line() const { return QRect(0, 0, width(), fontMetrics().height() + 4); }
    // Open to input methods, as a terminal must be: Qt's compose step then sees every key.
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
        if (q == Qt::ImEnabled)
            return true;
        if (q == Qt::ImCursorRectangle)
            return line();
        return QWidget::inputMethodQuery(q);
    }
};

void BM_QtWidgetEchoWindow(benchmark::State &state) {
    const QString idFile = driverFile(state);
    if (idFile.isEmpty())
        return;
    for (auto _ : state) {
        BareEchoWidget w;
        w.setAttribute(Qt::WA_OpaquePaintEvent);
        w.setAttribute(Qt::WA_InputMethodEnabled);
        w.resize(1400, 800);
        w.show();
        w.activateWindow();
        if (!handToDriver(state, idFile, w))
            break;
    }
}
BENCHMARK(BM_QtWidgetEchoWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// OpenSSH's client running `command`, each round counted as the whole file.
void theirCat(benchmark::State &state, const World &w, const QStringList &extra, const QString &command) {
    for (auto _ : state) {
        if (!runOpenSsh(w, extra, command)) {
            state.SkipWithError("ssh failed");
        }
        state.SetBytesProcessed(state.bytes_processed() + kFileSize);
    }
}

void BM_OpenSshClientCat(benchmark::State &state, World &w) { theirCat(state, w, {}, "cat " + w.file); }
BENCHMARK(inWorld<BM_OpenSshClientCat>)
    ->Name("BM_OpenSshClientCat")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same with a pseudo-terminal, as an interactive session reads it.
void BM_OpenSshClientCatWithPty(benchmark::State &state, World &w) {
    theirCat(state, w, {"-tt"}, "stty -onlcr; cat " + w.file);
}
BENCHMARK(inWorld<BM_OpenSshClientCatWithPty>)
    ->Name("BM_OpenSshClientCatWithPty")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_OpenSshConnectOnly(benchmark::State &state, World &w) {
    for (auto _ : state) {
        if (!runOpenSsh(w, {}, "true")) {
            state.SkipWithError("ssh failed");
        }
    }
}
BENCHMARK(inWorld<BM_OpenSshConnectOnly>)
    ->Name("BM_OpenSshConnectOnly")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_TolvexConnectOnly(benchmark::State &state, World &w) {
    for (auto _ : state) {
        SshClient c;
        connectAndLogIn(c, w);
        auto r = runTask(c.exec("true"));
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(inWorld<BM_TolvexConnectOnly>)
    ->Name("BM_TolvexConnectOnly")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
