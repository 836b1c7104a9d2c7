#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/stores/forward/ForwardServiceLogic.h"
#include "core/logic/stores/host/HostServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "emulator/core/CellEncoding.h"
#include "emulator/core/Terminal.h"
#include "emulator/core/input/MouseInput.h"
#include "session/ConnectionText.h"
#include "session/SessionStores.h"
#include "session/EchoServer.h"
#include "session/SshTestSupport.h"
#include "support/HiddenChain.h"
#include "session/forward/PortForward.h"
#include "session/serial/SerialLink.h"
#include "session/ssh/detail/ClientCore.h"
#include "session/term/TermModel.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <ctime>
#include <QEvent>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <deque>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

namespace {

std::shared_ptr<HostModel> hostOf(const QString &id, const SshdFixture &d,
                                  const QString &password = SshdFixture::password()) {
    auto h = std::make_shared<HostModel>();
    h->id = id;
    h->name = id;
    h->ipAddress = QStringLiteral("127.0.0.1");
    h->port = d.port();
    h->username = SshdFixture::user();
    h->password = password;
    h->encoding = QStringLiteral("utf-8");
    return h;
}

// A data folder in a temporary home with the stores the session reads, fast
// pauses, our own known-hosts file and host keys accepted unless a test says otherwise.
class TermModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        openSessionStores();
        env.pauses = {0, 0, 0};
        env.knownHostsPath = QDir(home->path()).filePath("known_hosts");
        env.prompts.verifyHostKey = acceptOnce();
    }

    void TearDown() override {
        models.clear();
        closeSessionStores();
        home.reset();
    }

    TermModel &open(std::shared_ptr<HostModel> host) {
        auto terminal = std::make_shared<emu::Terminal>(1000);
        models.push_back(std::make_unique<TermModel>(terminal, host, "key&&" + host->id + "_u", nullptr, env));
        return *models.back();
    }

    // Connects and waits for the outcome: true when connected.
    bool connect(TermModel &m) {
        startDetached(m.reConnect(&sink));
        // A loaded machine can take long over a refused login.
        waitUntil(
            [&] {
                return m.connectionState() != TermModel::Connecting &&
                       (m.connectionState() == TermModel::Disconnected || m.session);
            },
            90000);
        return waitUntil([&] { return m.connectionState() == TermModel::Connected && m.session; }, 200);
    }

    static QString screen(TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }

    // Types a command and waits for the text to show up.
    static bool run(TermModel &m, const QString &command, const QString &expected) {
        m.terminal->textInput((command + "\r").toStdU32String());
        return waitUntil([&] { return screen(m).contains(expected); });
    }

    std::unique_ptr<TempHome> home;
    TermEnvironment env;
    DataWrittenController sink;
    std::vector<std::unique_ptr<TermModel>> models;
};

// The lines a session writes, spelled out as the user sees them.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }
const char *const kConnecting = "Connecting...\r\n";
const char *const kTargetLines = "Connected,Authenticating...\r\n"
                                 "\x1b[33m\U0001F510 Authenticating target host...\x1b[0m\r\n"
                                 "\x1b[32m\u2705 Target host authenticated.\x1b[0m\r\n";
QString hopLines(int k, const QString &name, const QString &address) {
    return text("\x1b[33m\U0001F501 Connecting to jump host %1: %2 (%3)...\x1b[0m\r\n"
                "Connected to jump host %1\r\n"
                "\x1b[33m\U0001F510 Authenticating jump host %1...\x1b[0m\r\n"
                "\x1b[32m\u2705 Jump host %1 authenticated.\x1b[0m\r\n")
        .arg(k)
        .arg(name, address);
}

struct Lines {
    QString text;
    explicit Lines(TermModel &m) {
        QObject::connect(&m, &TermModel::lineWritten, &m, [this](const QString &l) { text += l; });
    }
};

TEST_F(TermModelTest, LogsInWithEachStoredCredential) {
    struct Case {
        const char *name;
        const char *keyType; // none: password or keyboard-interactive
        QString keyPhrase;
        QString storedPhrase;
        bool pem;
        bool keyboardInteractive;
    };
    const Case cases[] = {
        {"password", nullptr, {}, {}, false, false},
        {"ed25519", "ed25519", {}, {}, false, false},
        {"ed25519 with pass phrase", "ed25519", "secret", "secret", false, false},
        {"rsa", "rsa", {}, {}, true, false},
        {"rsa pass phrase with spaces", "rsa", " keep ", " keep ", false, false},
        {"rsa pass phrase trimmed", "rsa", "spaced", "  spaced  ", true, false},
        {"keyboard-interactive", nullptr, {}, {}, false, true},
    };
    SshdFixture byKey({.password = true, .keyboardInteractive = false});
    std::vector<std::optional<SshdFixture::KeyPair>> keys;
    for (const auto &c : cases) {
        keys.push_back(c.keyType ? SshdFixture::makeKey(c.keyType, c.keyPhrase, c.pem) : std::nullopt);
        if (keys.back()) {
            byKey.authorize(keys.back()->publicKey);
        }
    }
    REQUIRE_SSHD(byKey);
    SshdFixture byPrompt({.password = false, .keyboardInteractive = true});
    REQUIRE_SSHD(byPrompt);
    QStringList asked;
    env.prompts.askPrompt = [&asked](KbdIntPrompt p) -> QCoro::Task<std::optional<QString>> {
        asked << p.text;
        co_return SshdFixture::password();
    };
    auto *certificates = Registry::find<CertificateServiceLogic>();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        auto host = hostOf(QString::number(i), c.keyboardInteractive ? byPrompt : byKey);
        if (c.keyType) {
            ASSERT_TRUE(keys[i]);
            auto cert = std::make_shared<CertificateModel>();
            cert->id = "cert" + QString::number(i);
            cert->privateKey = QString(keys[i]->privateKey).replace("\n", "\r\n") + "\r\n\r\n";
            if (!c.storedPhrase.isNull()) {
                cert->privateKeyPassword = c.storedPhrase;
            }
            certificates->state->certificates.assign({cert});
            host->certificateId = cert->id;
            host->password = QString();
        }
        TermModel &m = open(host);
        Lines lines(m);
        ASSERT_TRUE(connect(m)) << screen(m).toStdString();
        EXPECT_EQ(lines.text, text(kConnecting) + text(kTargetLines));
        EXPECT_TRUE(m.sftp);
        EXPECT_TRUE(run(m, "echo $((6*7))", "\n42")) << screen(m).toStdString();
        // The progress lines were cleared away before the shell's first output.
        EXPECT_FALSE(screen(m).contains("Connecting...")) << screen(m).toStdString();
    }
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked[0].contains("assword"));
}

TEST_F(TermModelTest, FailuresEndInOneLineAndTheSessionDisconnected) {
    SshdFixture d({.password = true, .keyboardInteractive = true});
    REQUIRE_SSHD(d);
    // A cancelled prompt answers empty; with a wrong password nothing is accepted.
    int prompts = 0;
    env.prompts.askPrompt = [&prompts](KbdIntPrompt) -> QCoro::Task<std::optional<QString>> {
        ++prompts;
        co_return std::nullopt;
    };
    auto dead = hostOf("dead", d);
    dead->port = SshdFixture::freePort();
    auto missingJump = hostOf("nojump", d);
    missingJump->jumpHostIds = QStringList{"no-such-host"};
    struct Case {
        std::shared_ptr<HostModel> host;
        const char *prefix;
    };
    const Case cases[] = {
        {hostOf("wrong", d, "wrong"), "Authentication Failed: the password and the answers were not accepted"},
        {dead, "Connection Failed: cannot connect to 127.0.0.1:"},
        {missingJump, "Connection Failed: jump host 1 is not among the saved hosts"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host->id.toStdString());
        TermModel &m = open(c.host);
        QStringList lines;
        QObject::connect(&m, &TermModel::lineWritten, [&lines](const QString &l) { lines << l; });
        EXPECT_FALSE(connect(m));
        EXPECT_EQ(m.connectionState(), TermModel::Disconnected);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(c.prefix)) << lines.last().toStdString();
        EXPECT_FALSE(lines.last().endsWith("\n"));
        EXPECT_FALSE(m.session);
    }
    EXPECT_GT(prompts, 0);
}

// A session that was up and ends from the far side says why on its own line,
// as a failed attempt does.
TEST_F(TermModelTest, AnEndedSessionWritesItsReasonOnItsOwnLine) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    struct Case {
        const char *command;
        const char *line; // what the last line starts with
        bool exact;
    };
    const Case cases[] = {
        {"exit", "Connection Closed: the shell ended", true},
        // The server's process for this connection goes: the transport ends with it.
        {"kill -9 $PPID", "Connection Closed: ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        TermModel &m = open(hostOf(QString::fromLatin1(c.command).left(4), d));
        ASSERT_TRUE(connect(m)) << screen(m).toStdString();
        ASSERT_TRUE(run(m, "echo up-$((6*7))", "up-42")) << screen(m).toStdString();
        QStringList lines;
        QObject::connect(&m, &TermModel::lineWritten, [&lines](const QString &l) { lines << l; });
        m.terminal->textInput((QString::fromLatin1(c.command) + "\r").toStdU32String());
        ASSERT_TRUE(waitUntil([&] { return m.connectionState() == TermModel::Disconnected && !lines.isEmpty(); },
                              60000))
            << screen(m).toStdString();
        ASSERT_EQ(lines.size(), 1) << lines.join("|").toStdString();
        if (c.exact) {
            EXPECT_EQ(lines.front(), QString::fromLatin1(c.line));
        } else {
            EXPECT_TRUE(lines.front().startsWith(c.line)) << lines.front().toStdString();
            EXPECT_GT(lines.front().size(), QString::fromLatin1(c.line).size()) << "a reason follows";
        }
        const QStringList rows = screen(m).trimmed().split('\n');
        EXPECT_EQ(rows.last().trimmed(), lines.front()) << screen(m).toStdString();
        EXPECT_EQ(m.terminal->buffer().cursorColumn(), 0);
    }
}

TEST_F(TermModelTest, ConnectionMessagesNeverShareALine) {
    auto dead = std::make_shared<HostModel>();
    dead->id = dead->name = QStringLiteral("dead");
    dead->ipAddress = QStringLiteral("127.0.0.1");
    dead->port = SshdFixture::freePort();
    dead->username = SshdFixture::user();
    dead->password = SshdFixture::password();
    TermModel &m = open(dead);
    // What a host left without a line end, then two failed attempts.
    m.terminal->write(U"left by the host $");
    EXPECT_FALSE(connect(m));
    EXPECT_FALSE(connect(m));
    const QString failed = QStringLiteral("Connection Failed: cannot connect to 127.0.0.1:%1").arg(dead->port);
    const QStringList rows = screen(m).split('\n');
    ASSERT_GE(rows.size(), 5) << screen(m).toStdString();
    EXPECT_EQ(rows[0].trimmed(), "left by the host $");
    EXPECT_EQ(rows[1].trimmed(), "Connecting...");
    EXPECT_TRUE(rows[2].startsWith(failed)) << rows[2].toStdString();
    EXPECT_EQ(rows[3].trimmed(), "Connecting...") << "the next attempt starts below the failure";
    EXPECT_TRUE(rows[4].startsWith(failed)) << rows[4].toStdString();
    EXPECT_EQ(m.terminal->buffer().cursorColumn(), 0) << "a later line starts below too";
}

TEST_F(TermModelTest, HostKeysAreAskedAndAChangedKeyIsRefusedUnlessAccepted) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    std::vector<HostKeyStatus> asked;
    HostKeyDecision decision = HostKeyDecision::Refuse;
    env.prompts.verifyHostKey = [&](HostKeyQuestion q) -> QCoro::Task<HostKeyDecision> {
        asked.push_back(q.status);
        co_return decision;
    };
    auto attempt = [&](HostKeyDecision answer) {
        decision = answer;
        TermModel &m = open(hostOf("h", d));
        const bool ok = connect(m);
        models.clear();
        return ok;
    };
    EXPECT_FALSE(attempt(HostKeyDecision::Refuse));
    EXPECT_FALSE(QFile::exists(env.knownHostsFile()));
    EXPECT_TRUE(attempt(HostKeyDecision::AcceptAndStore));
    EXPECT_TRUE(attempt(HostKeyDecision::Refuse)); // stored: nobody is asked
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], HostKeyStatus::Unknown);
    QString why;
    ASSERT_TRUE(d.changeHostKey(&why)) << why.toStdString();
    EXPECT_FALSE(attempt(HostKeyDecision::Refuse));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], HostKeyStatus::Changed);
    EXPECT_TRUE(attempt(HostKeyDecision::AcceptAndStore));
    EXPECT_TRUE(attempt(HostKeyDecision::Refuse));
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(TermModelTest, TwoJumpHostsReachATargetOnlyTheyCanReach) {
    HiddenChain net;
    REQUIRE_HIDDEN_CHAIN(net);
    const NetNamespace &hidden = net.hidden;
    const SshdFixture &target = *net.target, &jump2 = *net.jump2, &jump1 = *net.jump1;
    auto j2 = hostOf("j2", jump2);
    j2->ipAddress = hidden.innerAddress();
    Registry::find<HostServiceLogic>()->state->hosts.assign({hostOf("j1", jump1), j2});
    auto host = hostOf("t", target);
    host->jumpHostIds = QStringList{"j1", "j2"};
    const int baseline = tolvex::detail::liveWorkerCount();

    TermModel &m = open(host);
    Lines lines(m);
    ASSERT_TRUE(connect(m)) << screen(m).toStdString();
    EXPECT_EQ(lines.text, text(kConnecting) +
                              text("\x1b[36m\u26D3\uFE0F  Establishing connection via 2 jump host(s)...\x1b[0m\r\n") +
                              hopLines(1, "j1", "127.0.0.1") + hopLines(2, "j2", hidden.innerAddress()) +
                              text(kTargetLines));
    EXPECT_TRUE(net.onlyThroughTheHops());
    EXPECT_TRUE(run(m, "echo via-$((1+1))", "via-2"));
    EXPECT_EQ(tolvex::detail::liveWorkerCount(), baseline + 3);

    // A reconnection closes the whole previous chain first.
    ASSERT_TRUE(connect(m));
    EXPECT_TRUE(waitUntil([&] { return tolvex::detail::liveWorkerCount() == baseline + 3; }));
    m.release();
    EXPECT_TRUE(waitUntil([&] { return tolvex::detail::liveWorkerCount() == baseline; }));
    EXPECT_FALSE(m.sshClient);

    // A missing second hop fails the attempt and closes the first.
    host->jumpHostIds = QStringList{"j1", "gone"};
    TermModel &broken = open(host);
    EXPECT_FALSE(connect(broken));
    EXPECT_TRUE(waitUntil([&] { return tolvex::detail::liveWorkerCount() == baseline; }))
        << tolvex::detail::liveWorkerCount() << " workers, " << baseline << " before";
}

TEST_F(TermModelTest, LegacyEncodingBothWaysAndAnnouncedWithTheSessionKey) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    auto host = hostOf("gbk", d);
    host->encoding = QStringLiteral("gbk (compatible with GB-2312)");
    TermModel &m = open(host);
    QStringList announced;
    QObject::connect(&sink, &DataWrittenController::dataWritten, [&](const QStringList &e) {
        if (!e.isEmpty()) {
            announced << e[0] + "|" + e.value(1);
        }
    });
    ASSERT_TRUE(connect(m));
    EXPECT_TRUE(run(m, "printf '\\xd6\\xd0\\n'", QString::fromUtf8("\n中"))) << screen(m).toStdString();
    // Typed text goes out GBK-encoded: the shell echoes the same bytes back.
    EXPECT_TRUE(run(m, QString::fromUtf8("echo 文字 | od -An -tx1"), "ce c4 d7 d6")) << screen(m).toStdString();
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_TRUE(announced[0].startsWith(m.termKey + "|"));
    // No probes on this route.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(m.uname(), "-");
    EXPECT_FALSE(m.infoTimer);
}

TEST_F(TermModelTest, Utf8SessionProbesAnnouncesAndFollowsResizes) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    TermModel &m = open(hostOf("u", d));
    int empty = 0;
    QObject::connect(&sink, &DataWrittenController::dataWritten, [&](const QStringList &e) { empty += e.isEmpty(); });
    ASSERT_TRUE(connect(m));
    EXPECT_TRUE(run(m, "stty size", "24 80"));
    m.terminal->resize(100, 30);
    EXPECT_TRUE(run(m, "stty size", "30 100")) << screen(m).toStdString();
    EXPECT_TRUE(run(m, "printf '\\xe4\\xb8\\xad|\\xff|\\n'", QString::fromUtf8("中|\uFFFD|")))
        << screen(m).toStdString();
    EXPECT_GT(empty, 0);
    EXPECT_TRUE(waitUntil([&] { return m.uname().startsWith("Linux"); }));
    EXPECT_TRUE(waitUntil([&] { return m.currentDir() != "/" && m.currentDir().startsWith("/"); }))
        << m.currentDir().toStdString();
    EXPECT_FALSE(m.currentDir().endsWith("\n"));
    EXPECT_TRUE(waitUntil([&] { return m.tick >= 1; }, 3000));

    // Paths with a blank and a quote are tested as they are.
    const QString dir = QDir::tempPath() + "/tolvex it's here " + QString::number(d.port());
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile(dir + "/file").open(QIODevice::WriteOnly);
    EXPECT_TRUE(runTask(m.checkServerPathExist(dir)));
    EXPECT_FALSE(runTask(m.checkServerPathExist(dir + "/file")));
    EXPECT_FALSE(runTask(m.checkServerPathExist(dir + "'; echo 0; '")));
    QDir(dir).removeRecursively();
    // No such process: a failure, not done.
    EXPECT_THROW(runTask(m.killProcess(999999999)), SshError);

    // A connection that ends is noticed by the tick.
    m.terminal->textInput(U"kill -9 $PPID\r");
    EXPECT_TRUE(waitUntil([&] { return m.connectionState() == TermModel::Disconnected; }));
    EXPECT_TRUE(waitUntil([&] { return !m.infoTimer->isActive(); }, 3000));
}

// A legacy mouse report past column 95 holds values above 127: the shell gets
// xterm's single bytes, not their UTF-8 or GBK encodings.
TEST_F(TermModelTest, LegacyMouseReportsReachTheShellAsBytes) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    for (const QString &encoding : {QStringLiteral("utf-8"), QStringLiteral("gbk (compatible with GB-2312)")}) {
        SCOPED_TRACE(encoding.toStdString());
        auto host = hostOf("mouse" + QString::number(encoding.size()), d);
        host->encoding = encoding;
        TermModel &m = open(host);
        ASSERT_TRUE(connect(m));
        m.terminal->resize(250, 30);
        m.terminal->mouseHandler = [](emu::TerminalMouseButton b, emu::TerminalMouseButtonState st,
                                      emu::CellOffset p, int row,
                                      const emu::InputModes &modes) -> std::optional<std::u32string> {
            return emu::defaultMouseHandler().call({b, st, emu::ScreenCell{p.x, row}, modes});
        };
        m.terminal->write(U"\x1b[?1000h");
        ASSERT_TRUE(run(m, "stty raw -echo; echo RE''ADY; head -c 6 | od -An -tx1; stty sane", "READY"))
            << screen(m).toStdString();
        ASSERT_TRUE(m.terminal->mouseInput(emu::TerminalMouseButton::left, emu::TerminalMouseButtonState::down,
                                           {199, m.terminal->buffer().scrollBack()}));
        EXPECT_TRUE(waitUntil([&] { return screen(m).contains("1b 5b 4d 20 e8 21"); })) << screen(m).toStdString();
    }
}

TEST_F(TermModelTest, AServerWithoutSftpStillGivesAShell) {
    SshdFixture d({.sftp = false});
    REQUIRE_SSHD(d);
    TermModel &m = open(hostOf("nosftp", d));
    ASSERT_TRUE(connect(m));
    EXPECT_FALSE(m.sftp);
    EXPECT_TRUE(run(m, "echo still-$((2+3))", "still-5"));
}

TEST_F(TermModelTest, TheHostsForwardsCarryDataAndCloseWithTheSession) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    const int localPort = SshdFixture::freePort();
    auto rule = [](const QString &uuid, const QString &hostId, const QString &type, const QString &localPort,
                   const QString &remotePort) {
        auto f = std::make_shared<ForwardModel>();
        f->uuid = uuid;
        f->hostUUID = hostId;
        f->type = type;
        f->localIP = "127.0.0.1";
        f->localPort = localPort;
        f->remoteHost = "127.0.0.1";
        f->remotePort = remotePort;
        return f;
    };
    const QString echoPort = QString::number(echo.port);
    // A named remote port: with port 0 the library reads the chosen port from
    // whatever packet came last, which under load is often another channel's.
    const int remotePort = SshdFixture::freePort();
    Registry::find<ForwardServiceLogic>()->state->forwards.assign({
        rule("local", "fw", "0", QString::number(localPort), echoPort),
        rule("remote", "fw", "1", echoPort, QString::number(remotePort)),
        rule("other", "another-host", "0", "0", echoPort),
    });
    TermModel &m = open(hostOf("fw", d));
    ASSERT_TRUE(connect(m));
    ASSERT_TRUE(waitUntil(
        [&] { return m.forwards().size() == 2 && m.forwards()[0]->isRunning() && m.forwards()[1]->isRunning(); }));
    const PortForward *local = m.forwards()[0]->rule().type == "0" ? m.forwards()[0].get() : m.forwards()[1].get();
    const PortForward *remote = local == m.forwards()[0].get() ? m.forwards()[1].get() : m.forwards()[0].get();
    EXPECT_EQ(local->boundPort(), localPort);
    EXPECT_EQ(remote->boundPort(), remotePort);
    EXPECT_EQ(echoThrough(localPort, "to the server and back"), "to the server and back");
    EXPECT_EQ(echoThrough(remote->boundPort(), "from the server side"), "from the server side");

    m.release();
    EXPECT_TRUE(m.forwards().empty());
    QTcpServer again;
    EXPECT_TRUE(waitUntil([&] { return again.listen(QHostAddress::LocalHost, static_cast<quint16>(localPort)); }));
}

TEST_F(TermModelTest, AutomaticRecordingWritesMarkersAndClosesWithTheSession) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    runTask(Registry::find<ConfigServiceLogic>()->updateConfig("term_auto_start_log", true));
    TermModel &m = open(hostOf("rec", d));
    ASSERT_TRUE(connect(m));
    ASSERT_TRUE(m.isRecording());
    ASSERT_TRUE(m.recorder && m.logName);
    EXPECT_TRUE(m.logName->endsWith("-127.0.0.1"));
    // A chunk that clears the screen is recorded as a marker alone, so the plain line must have
    // arrived before the clear is sent: a loaded machine can join output of 200 ms into one chunk.
    EXPECT_TRUE(run(m, "printf 'plain %s\\n' text", "plain text"));
    EXPECT_TRUE(run(m, "printf '\\033[H\\033[2J'; sleep 0.2; echo af$((1))ter", "af1ter"));
    m.release();
    EXPECT_FALSE(m.isRecording());
    EXPECT_FALSE(m.recorder->isOpen());
    QFile f(m.recorder->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("plain text\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(
        "\n⏹️ ---- 清屏/重置命令触发（检测到控制序列: \\x1b[H, \\x1b[2J）----\n\n")))
        << text.toStdString();
}

TEST_F(TermModelTest, TheTickStopsTheRecordingOfAClosedConnection) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    TermModel &m = open(hostOf("tick", d));
    ASSERT_TRUE(connect(m));
    m.startTermLog();
    ASSERT_TRUE(waitUntil([&] { return m.recorder->isOpen(); }));
    m.sshClient->close();
    EXPECT_TRUE(waitUntil([&] { return !m.isRecording() && m.connectionState() == TermModel::Disconnected; }, 4000));
    EXPECT_FALSE(m.recorder->isOpen());
}

// What a session holds of this process: threads, open recording files and
// whether a port is bound.
int threadCount() {
    return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Threads of the process the system still runs under the SSH workers' name.
int workerThreads() {
    int n = 0;
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        n += comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ssh-worker";
    }
    return n;
}

int openFilesUnder(const QString &folder) {
    const QByteArray prefix = (QFileInfo(folder).canonicalFilePath() + "/").toLocal8Bit();
    int n = 0;
    for (const QString &fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t len = ::readlink(("/proc/self/fd/" + fd).toLocal8Bit().constData(), target, sizeof target);
        n += len > 0 && QByteArray(target, static_cast<int>(len)).startsWith(prefix);
    }
    return n;
}

bool portFree(int port) {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
}

TEST_F(TermModelTest, ReconnectFailedLoginAndTabCloseLeaveNothingBehind) {
    SshdFixture d({.password = true, .keyboardInteractive = false});
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    const int localPort = SshdFixture::freePort();
    auto f = std::make_shared<ForwardModel>();
    f->uuid = "local";
    f->hostUUID = "leaks";
    f->type = "0";
    f->localIP = "127.0.0.1";
    f->localPort = QString::number(localPort);
    f->remoteHost = "127.0.0.1";
    f->remotePort = QString::number(echo.port);
    Registry::find<ForwardServiceLogic>()->state->forwards.assign({f});
    const QString recordings = TermRecorder::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(recordings));
    // A first session made and closed brings up whatever the process keeps for later.
    {
        TermModel &warm = open(hostOf("warm", d));
        ASSERT_TRUE(connect(warm));
        warm.release();
        models.clear();
    }
    ASSERT_TRUE(waitUntil([&] { return workerThreads() == 0; }, 30000)) << workerThreads() << " workers";
    const int threads = threadCount();
    auto released = [&](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(waitUntil([&] { return workerThreads() == 0 && threadCount() == threads; }, 30000))
            << threadCount() << " threads, " << threads << " before, " << workerThreads() << " workers";
        EXPECT_EQ(openFilesUnder(recordings), 0);
        EXPECT_TRUE(waitUntil([&] { return portFree(localPort); }, 30000));
    };

    auto host = hostOf("leaks", d);
    TermModel &m = open(host);
    auto liveSession = [&] {
        ASSERT_TRUE(connect(m)) << screen(m).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !m.forwards().empty() && m.forwards()[0]->isRunning(); }));
        m.startTermLog(); // by hand, as from the status bar
        ASSERT_TRUE(m.recorder->isOpen());
        EXPECT_EQ(openFilesUnder(recordings), 1);
        EXPECT_EQ(workerThreads(), 1);
        EXPECT_GT(threadCount(), threads);
        EXPECT_FALSE(portFree(localPort));
    };

    liveSession();
    const std::shared_ptr<TermRecorder> first = m.recorder;
    // A reconnect gives the same holdings as one connection: the old ones went.
    ASSERT_TRUE(connect(m));
    ASSERT_TRUE(waitUntil([&] { return !m.forwards().empty() && m.forwards()[0]->isRunning(); }));
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(m.isRecording());
    EXPECT_EQ(openFilesUnder(recordings), 0);
    EXPECT_TRUE(waitUntil([&] { return workerThreads() == 1 && threadCount() == threads + 1; }, 30000))
        << workerThreads() << " workers";

    // A failed login on a live session.
    m.startTermLog();
    host->password = "wrong";
    EXPECT_FALSE(connect(m));
    released("failed login");
    EXPECT_TRUE(m.sshClient && m.sshClient->isClosed());

    host->password = SshdFixture::password();
    liveSession();
    m.release(); // the tab closes
    released("tab closed");
    EXPECT_FALSE(m.sshClient);
}

// A remote program that asks for the device attributes without end and never
// reads the answers. The event loop keeps turning, the answers travel in few
// writes with a bounded queue, and a typed Ctrl-C still reaches the program.
TEST_F(TermModelTest, AFloodOfRequestsNeitherStallsTheLoopNorHoldsBackCtrlC) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    QTemporaryDir dir;
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    const QString script = dir.filePath("flood.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("trap 'printf \"\\nstopped-%s\\n\" $((6*7)); exit 0' INT\n"
                "s=$(printf '\\033[c%.0s' $(seq 4096))\n"
                "while :; do printf '%s' \"$s\"; done\n");
    }
    ::chmod(script.toLocal8Bit().constData(), 0644);
    TermModel &m = open(hostOf("flood", d));
    ASSERT_TRUE(connect(m));
    qint64 received = 0;
    bool stopped = false;
    QByteArray tail; // the marker may be cut between chunks; the screen may have scrolled past it
    QObject::connect(m.session.get(), &SshChannel::data, [&](const QByteArray &b) {
        received += b.size();
        tail = tail.right(16) + b;
        stopped = stopped || tail.contains("stopped-42");
    });

    // The loop's longest stretch of work between two beats, in this thread's CPU time: time the
    // thread spends descheduled on a loaded machine is not a stall of the loop.
    auto threadMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    qint64 last = threadMs(), longest = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = threadMs();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    m.terminal->textInput(("bash " + script + "\r").toStdU32String());
    constexpr qint64 kFlood = 6 * 1024 * 1024; // 2 M requests
    ASSERT_TRUE(waitUntil([&] { return received > kFlood; }, 180000)) << received << " bytes";
    m.terminal->textInput(U"\x03");
    EXPECT_TRUE(waitUntil([&] { return stopped; }, 60000)) << "Ctrl-C did not arrive";
    beat.stop();

    const SshChannel::OutputStats &out = m.session->outputStats();
    std::printf("flood: %lld bytes in, %lld writes, %lld batches, %lld replies dropped, peak queue %lld bytes, "
                "longest loop gap %lld ms\n",
                static_cast<long long>(received), static_cast<long long>(out.writes), static_cast<long long>(out.posts),
                static_cast<long long>(out.droppedReplies), static_cast<long long>(out.peakQueued),
                static_cast<long long>(longest));
    EXPECT_GT(out.writes, kFlood / 3 / 2); // the terminal did answer
    EXPECT_LT(out.posts * 50, out.writes);
    EXPECT_LE(out.peakQueued, tolvex::detail::ChannelFlow::kOutLimit + 4096);
    EXPECT_LT(longest, 1500); // over ten seconds when every answer was its own write, two without slices
}

TEST(TermModelHistory, KeepsEachCommandOnceAtItsLatestPlace) {
    struct Case {
        const char *output;
        std::optional<QStringList> expected;
    };
    const Case cases[] = {
        {"ls\ncd /\nls\n", QStringList{"cd /", "ls"}},
        {"# 1700000000\nls\n#c\n\n  pwd  \nls", QStringList{"pwd", "ls"}},
        {"#only\n#comments\n", QStringList{}},
        {"No history file found.\n", std::nullopt},
        {"  \n", std::nullopt},
        {": 1700000000:0;ls\n: 1700000001:0;ls\n", QStringList{": 1700000000:0;ls", ": 1700000001:0;ls"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TermModel::historyFromOutput(QString::fromUtf8(c.output)), c.expected) << c.output;
    }
    EXPECT_EQ(TermModel::shellQuote("it's a dir"), "'it'\\''s a dir'");
}

// A scripted serial port: queued reads, recorded writes.
struct FakePort : SerialPort {
    struct Script {
        QMutex lock;
        std::deque<QByteArray> reads;
        QByteArray written;
        int opened = 0;
        int closed = 0;
        int baud = 0;
    };
    std::shared_ptr<Script> s;
    explicit FakePort(std::shared_ptr<Script> script) : s(std::move(script)) {}
    std::optional<OpenFailure> open(const QString &) override {
        ++s->opened;
        return std::nullopt;
    }
    void configure(int baud) override { s->baud = baud; }
    qint64 writeNonBlocking(const QByteArray &b) override {
        s->written += b;
        return b.size();
    }
    ReadResult read(int) override {
        {
            QMutexLocker l(&s->lock);
            if (!s->reads.empty()) {
                ReadResult r{s->reads.front(), {}, false};
                s->reads.pop_front();
                return r;
            }
        }
        QThread::msleep(5);
        return {};
    }
    void close() override { ++s->closed; }
};

TEST_F(TermModelTest, SerialSessionsThroughTheirPort) {
    auto script = std::make_shared<FakePort::Script>();
    env.serialPortFactory = [script]() { return std::make_unique<FakePort>(script); };
    auto host = std::make_shared<HostModel>();
    host->id = "serial";
    host->hostType = HostModel::Serial;
    host->extraParams = nlohmann::ordered_json{{"comPort", "COM3"}, {"baudRate", 115200}};
    TermModel &m = open(host);
    int announced = 0;
    QObject::connect(&sink, &DataWrittenController::dataWritten, [&](const QStringList &) { ++announced; });
    startDetached(m.reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return m.connectionState() == TermModel::Connected && m.serialLink; }));
    EXPECT_TRUE(screen(m).contains(QString::fromUtf8("串口已连接: COM3 (115200)")));
    EXPECT_EQ(script->baud, 115200);
    EXPECT_FALSE(m.sshClient);
    m.terminal->textInput(U"at\r");
    EXPECT_EQ(script->written, "at\r");
    {
        QMutexLocker l(&script->lock);
        script->reads.push_back(QByteArray("OK ") + QByteArray("\xe4\xb8", 2));
        script->reads.push_back(QByteArray("\xad", 1));
    }
    EXPECT_TRUE(waitUntil([&] { return screen(m).contains(QString::fromUtf8("OK 中")); })) << screen(m).toStdString();

    // Reconnecting frees the port before opening it again.
    startDetached(m.reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return script->opened == 2 && m.connectionState() == TermModel::Connected; }));
    EXPECT_EQ(script->closed, 1);
    m.release();
    EXPECT_TRUE(waitUntil([&] { return script->closed == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);

    auto noPort = std::make_shared<HostModel>();
    noPort->hostType = HostModel::Serial;
    TermModel &bad = open(noPort);
    startDetached(bad.reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return bad.connectionState() == TermModel::Disconnected; }));
    EXPECT_TRUE(screen(bad).contains(QString::fromUtf8("串口参数无效（comPort 为空）")));
    EXPECT_EQ(script->opened, 2);
}

TEST_F(TermModelTest, RecolouringMatchesExactlyTheCellsThatShowThem) {
    struct Case {
        const char *output;
        const char *pattern;
        std::vector<int> cells; // coloured columns on the first line
    };
    const Case cases[] = {
        {"ab\terror", "error", {8, 9, 10, 11, 12}}, // a tab leaves empty cells before the word
        {"中文error", "error", {4, 5, 6, 7, 8}},    // wide characters before it
        {"x 中文 y", "中", {2, 3}},                 // the second cell goes with the first
        {"\x1b[5Ca\x1b[3Cb", "ab", {5, 9}},         // skipped cells contribute nothing
        {"no match", "zz", {}},
        {"bad (", "(", {}}, // an invalid pattern changes nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        auto terminal = std::make_shared<emu::Terminal>(100);
        terminal->write(QString::fromUtf8(c.output).toStdU32String());
        TermModel m(terminal, std::make_shared<HostModel>(), "k", nullptr);
        int notified = 0;
        terminal->addListener(&notified, [&notified] { ++notified; });
        m.changeTextColorExp(QString::fromUtf8(c.pattern), 0xFFFF8000u, 0);
        const emu::BufferLine &line = terminal->buffer().screenLine(0);
        std::vector<int> coloured;
        for (int x = 0; x < line.length(); ++x) {
            if (line.getForeground(x) != 0) {
                EXPECT_EQ(line.getForeground(x), emu::CellColor::rgb(0xFF, 0x80, 0x00));
                EXPECT_EQ(line.getBackground(x), 0u);
                coloured.push_back(x);
            }
        }
        EXPECT_EQ(coloured, c.cells);
        EXPECT_EQ(notified, c.cells.empty() ? 0 : 1);
    }
    // A background colour is written as RGB too, on every line with a match.
    auto terminal = std::make_shared<emu::Terminal>(100);
    terminal->write(U"warn\r\nok\r\nwarn");
    TermModel m(terminal, std::make_shared<HostModel>(), "k", nullptr);
    m.changeTextColorExp("warn", 0xFF010203u, 0xFF0A0B0Cu);
    for (int row : {0, 2}) {
        EXPECT_EQ(terminal->buffer().screenLine(row).getBackground(3), emu::CellColor::rgb(10, 11, 12));
    }
    EXPECT_EQ(terminal->buffer().screenLine(1).getForeground(0), 0u);
}

} // namespace
