/*
 * Checks SerialLink first against a scripted in-memory port, then through LibSerialPort against
 * ptys made by socat. In the scripted tests the link's factory hands out ports that share one
 * script with the test, so the test queues reads there and inspects what was written, while
 * callbacks collect terminal text and state. The last two tests run in two passes: the outer one
 * prepares a device and starts this binary again, and an environment variable sends the inner one
 * to the real assertions.
 */
#include "session/ConnectionText.h"
#include "session/serial/LibSerialPort.h"
#include "session/serial/SerialLink.h"
#include "support/EventLoopWait.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {
// A scripted port: reads hand out queued results, writes are recorded.
struct FakeSerialPort : SerialPort {
    // Kept apart from the port and shared with the test, so flags such as closed can still be read
    // after the link has destroyed its port. The lock guards the reads queue only.
    struct Script {
        QMutex lock;
        std::deque<ReadResult> reads;
        QByteArray written;
        // Returned by open unchanged, so an empty value means that opening succeeds.
        std::optional<OpenFailure> openFailure;
        bool configureFails = false;
        bool writeFails = false;
        int baud = 0;
        QString openedName;
        bool closed = false;
    };
    std::shared_ptr<Script> s;
    explicit FakeSerialPort(std::shared_ptr<Script> script) : s(std::move(script)) {}

    std::optional<OpenFailure> open(const QString &name) override {
        s->openedName = name;
        return s->openFailure;
    }
    void configure(int baud) override {
        // Throws before the rate is recorded, so baud stays 0 after a failed configure.
        if (s->configureFails) {
            throw std::runtime_error("invalid baud rate");
        }
        s->baud = baud;
    }
    qint64 writeNonBlocking(const QByteArray &b) override {
        if (s->writeFails) {
            throw std::runtime_error("device gone");
        }
        s->written += b;
        return b.size();
    }
    // Hands out one queued result per call, in order. With an empty queue it returns a default
    // result after a short sleep, which stands for a timeout without data. The lock is released
    // before the sleep so that a push never waits for it.
    ReadResult read(int timeoutMs) override {
        {
            QMutexLocker l(&s->lock);
            if (!s->reads.empty()) {
                ReadResult r = s->reads.front();
                s->reads.pop_front();
                return r;
            }
        }
        // The cap keeps tests quick: a caller asking for 200 ms sleeps 5 and then sees newly
        // queued results on its next call, while a request for 2 ms still sleeps 2.
        QThread::msleep(std::min(timeoutMs, 5));
        return {};
    }
    void close() override { s->closed = true; }

    void push(ReadResult r) {
        QMutexLocker l(&s->lock);
        s->reads.push_back(std::move(r));
    }
};

// The link is declared last and so destroyed first, while the fields its callbacks write to still
// exist. Those lambdas capture this, so a Session must stay where it was built.
struct Session {
    QString terminal;
    int state = -1;
    std::shared_ptr<FakeSerialPort::Script> script = std::make_shared<FakeSerialPort::Script>();
    int made = 0;
    // The script is looked up when the factory runs, not when the link is built, so replacing it
    // between two opens gives the next port a script of its own.
    SerialLink link{[this]() {
                        ++made;
                        return std::make_unique<FakeSerialPort>(script);
                    },
                    {[this](const QString &t) { terminal += t; }, [this](int s) { state = s; }}};
    void push(SerialPort::ReadResult r) {
        QMutexLocker l(&script->lock);
        script->reads.push_back(std::move(r));
    }
};
} // namespace

TEST(SerialLink, ConnectsAt9600ByDefaultAndKeepsSplitCharacters) {
    Session s;
    runTask(s.link.open({{"comPort", "COM3"}}));
    EXPECT_EQ(s.terminal, QString::fromUtf8("串口已连接: COM3 (9600)\r\n"));
    EXPECT_EQ(s.state, ConnectionState::Connected);
    EXPECT_EQ(s.script->baud, 9600);
    s.terminal.clear();
    // Three UTF-8 bytes for one character. The first read delivers e4 alone, the second b8 ad
    // followed by "ok"; decoding each read separately would yield replacement characters, so the
    // link has to carry the first byte over.
    const QByteArray zhong("\xe4\xb8\xad");
    s.push({zhong.left(1), {}, false});
    s.push({zhong.mid(1) + "ok", {}, false});
    // "ok" closes the last chunk, so once it shows up the whole text has arrived and can be
    // compared exactly.
    ASSERT_TRUE(waitUntil([&] { return s.terminal.contains("ok"); }));
    EXPECT_EQ(s.terminal, QString::fromUtf8("中ok"));
    s.link.send(QString::fromUtf8("é\r"));
    // Compared without waiting, so send must have handed over the bytes by the time it returns.
    // The carriage return goes out untranslated, after the two bytes of é.
    EXPECT_EQ(s.script->written, "\xc3\xa9\r");
    s.script->writeFails = true;
    s.link.send("x");
    EXPECT_TRUE(s.terminal.endsWith(QString::fromUtf8("串口写入失败: device gone\r\n"))) << s.terminal.toStdString();
    runTask(s.link.close());
    EXPECT_TRUE(s.script->closed);
}

TEST(SerialLink, EveryFailureHasItsLine) {
    {
        Session s; // no port name: the library is not touched
        runTask(s.link.open({{"baudRate", 115200}}));
        EXPECT_EQ(s.terminal, QString::fromUtf8("串口参数无效（comPort 为空）\r\n"));
        EXPECT_EQ(s.state, ConnectionState::Disconnected);
        // Shows that the name is checked before the factory is called.
        EXPECT_EQ(s.made, 0);
    }
    struct Case {
        std::optional<int> code;
        const char *line;
    };
    // Codes 2 and 5 have wording of their own, 13 takes the general line with its number, and a
    // missing code is printed as null.
    const Case cases[] = {
        {2, "无法打开串口: 系统找不到指定的串口（可能端口[/dev/ttyS9]不存在或被占用）\r\n"},
        {5, "无法打开串口: 串口被占用或权限不足\r\n"},
        {13, "无法打开串口: 串口打开失败，错误码: 13\r\n"},
        {std::nullopt, "无法打开串口: 串口打开失败，错误码: null\r\n"},
    };
    for (const auto &c : cases) {
        Session s;
        // The message "x" occurs in none of the expected lines, so the exact comparison also shows
        // that the library's own text is not printed.
        s.script->openFailure = SerialPort::OpenFailure{c.code, "x"};
        runTask(s.link.open({{"comPort", "/dev/ttyS9"}, {"baudRate", 115200}}));
        EXPECT_EQ(s.terminal, QString::fromUtf8(c.line));
        EXPECT_EQ(s.state, ConnectionState::Disconnected);
    }
    {
        Session s;
        s.script->configureFails = true;
        runTask(s.link.open({{"comPort", "COM1"}}));
        EXPECT_EQ(s.terminal, QString::fromUtf8("串口初始化失败: invalid baud rate\r\n"));
        EXPECT_EQ(s.state, ConnectionState::Disconnected);
    }
    {
        Session s;
        runTask(s.link.open({{"comPort", "COM1"}}));
        s.push({{}, QStringLiteral("I/O error"), false});
        // The text is checked right after this wait, so the link's line must already be there when
        // Disconnected becomes visible.
        ASSERT_TRUE(waitUntil([&] { return s.state == ConnectionState::Disconnected; }));
        EXPECT_TRUE(s.terminal.endsWith(QString::fromUtf8("串口读取异常: I/O error\r\n")));
    }
    {
        Session s;
        runTask(s.link.open({{"comPort", "COM1"}}));
        // Only the third field is set, with neither data nor error: the port has ended, which gets
        // a different line from a read error.
        s.push({{}, {}, true});
        ASSERT_TRUE(waitUntil([&] { return s.state == ConnectionState::Disconnected; }));
        EXPECT_TRUE(s.terminal.endsWith(QString::fromUtf8("串口连接已断开\r\n")));
    }
}

TEST(SerialLink, ReopeningReleasesTheFirstPort) {
    Session s;
    runTask(s.link.open({{"comPort", "COM1"}}));
    auto first = s.script;
    // The second port gets a fresh script, so the closed flag checked below can only have been set
    // by the first one, although the test never calls close.
    s.script = std::make_shared<FakeSerialPort::Script>();
    runTask(s.link.open({{"comPort", "COM1"}}));
    EXPECT_TRUE(first->closed);
    EXPECT_EQ(s.made, 2);
}

// The adapter itself: libserialport refuses a missing device with ENOENT and
// a pty (it looks ports up in sysfs); both end in a line, never a crash.
TEST(LibSerialPort, MissingPortsAndPtysFailCleanly) {
    LibSerialPort port;
    auto missing = port.open("/dev/ttyTolvexMissing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 2);

    QTemporaryDir dir;
    QProcess socat;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    ASSERT_TRUE(socat.waitForStarted());
    // A started socat has not necessarily created its ptys yet; the link appearing in the
    // directory is the sign to go on.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(a); }, 5000));
    // Serves only as a holder for text and state here; its own link is never opened.
    Session s;
    SerialLink real([] { return std::make_unique<LibSerialPort>(); },
                    {[&s](const QString &t) { s.terminal += t; }, [&s](int st) { s.state = st; }});
    runTask(real.open({{"comPort", a}}));
    EXPECT_EQ(s.state, ConnectionState::Disconnected);
    EXPECT_TRUE(s.terminal.startsWith(QString::fromUtf8("无法打开串口: "))) << s.terminal.toStdString();
    socat.kill();
    socat.waitForFinished();
    if (qEnvironmentVariableIsSet("LIBSERIALPORT_PATH")) {
        EXPECT_FALSE(LibSerialPort::librarySource().isEmpty());
    }
}

namespace {
// Runs the named test of this binary again inside a private mount namespace,
// where a socat pty (its other end `otherEnd`) is bind-mounted over a serial
// device name, with a preloaded shim for the modem-line requests a pty
// refuses. Answers why that cannot be done here, or nothing.
std::optional<QString> runDressedAsASerialPort(const char *test, const QString &otherEnd) {
    if (::geteuid() != 0) {
        return QStringLiteral("needs root for a private mount namespace");
    }
    // The build puts the shim beside the tests; the environment may point elsewhere.
    QString shim = qEnvironmentVariable("TOLVEX_TTY_SHIM");
#ifdef TOLVEX_TTY_SHIM_PATH
    if (shim.isEmpty()) {
        shim = QStringLiteral(TOLVEX_TTY_SHIM_PATH);
    }
#endif
    EXPECT_FALSE(shim.isEmpty()) << "the tty shim was not built into this test";
    EXPECT_TRUE(QFile::exists(shim)) << "the tty shim is missing: " << shim.toStdString();
    // The expectations above record a failure but do not leave the function. Returning nothing,
    // not a reason, keeps the caller from skipping, so the test is reported as failed.
    if (shim.isEmpty() || !QFile::exists(shim)) {
        return std::nullopt;
    }
    {
        // Being root is not enough in some containers, so a trivial command is tried first. This
        // turns a refusal into a skip instead of a failure of the real run.
        QProcess probe;
        probe.start("unshare", {"-m", "true"});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            return QStringLiteral("this machine refuses a private mount namespace even to root");
        }
    }
    QString target;
    // Device nodes are listed only with the System filter. The name must also exist in sysfs,
    // where libserialport looks ports up: /dev/ttyS0 qualifies only if /sys/class/tty/ttyS0
    // exists.
    for (const QString &name : QDir("/dev").entryList({"ttyS*"}, QDir::System)) {
        if (QFile::exists("/sys/class/tty/" + name)) {
            target = "/dev/" + name;
            break;
        }
    }
    if (target.isEmpty()) {
        return QStringLiteral("no /dev/ttyS* device name to borrow");
    }
    QTemporaryDir dir;
    const QString pty = dir.filePath("pty");
    QProcess socat;
    socat.start("socat", {"pty,raw,echo=0,link=" + pty, otherEnd});
    EXPECT_TRUE(socat.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(pty); }, 5000));
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the child into the inner branch of the same test; without it the child would call this
    // function again and start yet another child.
    env.insert("TOLVEX_SERIAL_INNER", "1");
    env.insert("TOLVEX_SERIAL_DEVICE", target);
    // The preloaded shim comes ahead of the AddressSanitizer runtime, which otherwise refuses to
    // start in that order. Options already set are kept in front.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The bind mount lives in the child's namespace and vanishes with it, leaving the host's
    // device name alone. LD_PRELOAD applies to the test binary only, not to the shell or mount,
    // and a failed mount stops the run.
    inner.start("unshare", {"-m", "sh", "-c",
                            QString("mount --bind '%1' '%2' && LD_PRELOAD='%3' exec '%4' --gtest_filter=%5")
                                .arg(pty, target, shim, QCoreApplication::applicationFilePath(), test)});
    EXPECT_TRUE(inner.waitForFinished(60000));
    const QString out = QString::fromUtf8(inner.readAll());
    socat.kill();
    socat.waitForFinished();
    EXPECT_EQ(inner.exitCode(), 0) << out.toStdString();
    // Exit code 0 is not enough, since a skipped test or a filter matching nothing can give it
    // too; this text requires one test to have really passed.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return std::nullopt;
}
} // namespace

// libserialport against a real byte stream: a pty whose other end echoes.
TEST(LibSerialPort, TalksToAPtyDressedAsASerialPort) {
    const QString device = qEnvironmentVariable("TOLVEX_SERIAL_DEVICE");
    if (qEnvironmentVariableIsSet("TOLVEX_SERIAL_INNER")) {
        QString terminal;
        int state = -1;
        SerialLink link([] { return std::make_unique<LibSerialPort>(); },
                        {[&](const QString &t) { terminal += t; }, [&](int s) { state = s; }});
        runTask(link.open({{"comPort", device}, {"baudRate", 115200}}));
        ASSERT_EQ(state, 0) << terminal.toStdString();
        EXPECT_EQ(terminal, QString::fromUtf8("串口已连接: %1 (115200)\r\n").arg(device));
        link.send(QString::fromUtf8("中文 ping\n"));
        EXPECT_TRUE(waitUntil([&] { return terminal.contains(QString::fromUtf8("中文 ping")); }, 5000))
            << terminal.toStdString();
        runTask(link.close());
        return;
    }
    // The first argument becomes the child's filter, so it must match this test's suite and name
    // exactly. The cat at the far end sends back what the inner pass writes.
    if (const auto why = runDressedAsASerialPort("LibSerialPort.TalksToAPtyDressedAsASerialPort", "EXEC:cat")) {
        GTEST_SKIP() << why->toStdString();
    }
}

// An adapter that goes away mid-session: the pty's other end reads one line
// and leaves, closing it. The reader sees the hang-up and the session ends.
TEST(LibSerialPort, AVanishedDeviceEndsTheSession) {
    const QString device = qEnvironmentVariable("TOLVEX_SERIAL_DEVICE");
    if (qEnvironmentVariableIsSet("TOLVEX_SERIAL_INNER")) {
        QString terminal;
        int state = -1;
        SerialLink link([] { return std::make_unique<LibSerialPort>(); },
                        {[&](const QString &t) { terminal += t; }, [&](int s) { state = s; }});
        link.readerWaitMs = 200;
        runTask(link.open({{"comPort", device}}));
        ASSERT_EQ(state, ConnectionState::Connected) << terminal.toStdString();
        // The newline matters: the far end's read returns only on a complete line, and its exit is
        // what closes the pty.
        link.send(QStringLiteral("bye\n"));
        EXPECT_TRUE(waitUntil([&] { return state == ConnectionState::Disconnected; }, 30000))
            << terminal.toStdString();
        EXPECT_TRUE(terminal.endsWith(QString::fromUtf8("串口连接已断开\r\n"))) << terminal.toStdString();
        // The session has already ended by itself, so this also covers closing a link whose port
        // is gone.
        runTask(link.close());
        return;
    }
    // SYSTEM runs the command through a shell, which is needed because read is a shell builtin.
    if (const auto why = runDressedAsASerialPort("LibSerialPort.AVanishedDeviceEndsTheSession", "SYSTEM:read line")) {
        GTEST_SKIP() << why->toStdString();
    }
}
