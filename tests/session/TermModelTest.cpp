#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/logic/certificate/CertificateServiceLogic.h"
#include "core/logic/config/ConfigServiceLogic.h"
#include "core/logic/forward/ForwardServiceLogic.h"
#include "core/logic/host/HostServiceLogic.h"
#include "core/logic/term/TermRecorder.h"
#include "emulator/core/CursorStyle.h"
#include "emulator/core/Terminal.h"
#include "session/ConnectionText.h"
#include "session/SessionStores.h"
#include "session/EchoServer.h"
#include "session/SshTestSupport.h"
#include "session/forward/PortForward.h"
#include "session/serial/SerialLink.h"
#include "session/ssh/detail/ClientCore.h"
#include "session/term/TermModel.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <deque>

using namespace tolvex;
using namespace tolvex::test;

namespace {

std::shared_ptr<HostModel> hostOf(const QString &id, const SshdFixture &d, const QString &password = SshdFixture::password()) {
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
        TermModel::pauses() = {0, 0, 0};
        TermModel::knownHostsPathOverride() = QDir(home->path()).filePath("known_hosts");
        SessionPrompts::instance() = {};
        SessionPrompts::instance().verifyHostKey = acceptOnce();
        savedFactory = TermModel::serialPortFactory();
    }

    void TearDown() override {
        models.clear();
        SessionPrompts::instance() = {};
        TermModel::knownHostsPathOverride().clear();
        TermModel::serialPortFactory() = savedFactory;
        closeSessionStores();
        home.reset();
    }

    TermModel &open(std::shared_ptr<HostModel> host) {
        auto terminal = std::make_shared<emu::Terminal>(1000);
        models.push_back(std::make_unique<TermModel>(terminal, host, "key&&" + host->id + "_u", nullptr));
        return *models.back();
    }

    // Connects and waits for the outcome: true when connected.
    bool connect(TermModel &m) {
        startDetached(m.reConnect(&sink));
        waitUntil([&] { return m.connectionState() != 1 && (m.connectionState() == 2 || m.session); }, 20000);
        return waitUntil([&] { return m.connectionState() == 0 && m.session; }, 200);
    }

    static QString screen(TermModel &m) { return QString::fromStdString(m.terminal->buffer().getTextUtf8()); }

    // Types a command and waits for the text to show up.
    static bool run(TermModel &m, const QString &command, const QString &expected) {
        m.terminal->textInput((command + "\r").toStdU32String());
        return waitUntil([&] { return screen(m).contains(expected); });
    }

    std::unique_ptr<TempHome> home;
    SerialPortFactory savedFactory;
    DataWrittenController sink;
    std::vector<std::unique_ptr<TermModel>> models;
};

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
    SessionPrompts::instance().askPrompt = [&asked](KbdIntPrompt p) -> QCoro::Task<std::optional<QString>> {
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
        EXPECT_EQ(lines.text, ConnectionText::connecting() + ConnectionText::targetConnected() +
                                  ConnectionText::targetAuthenticating() + ConnectionText::targetAuthenticated());
        EXPECT_TRUE(m.sftp);
        EXPECT_TRUE(run(m, "echo $((6*7))", "\n42")) << screen(m).toStdString();
        // The progress lines were cleared away before the shell's first output.
        EXPECT_FALSE(screen(m).contains("Connecting...")) << screen(m).toStdString();
    }
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked[0].contains("assword"));
}

TEST_F(TermModelTest, FailuresEndInOneLineAndStateTwo) {
    SshdFixture d({.password = true, .keyboardInteractive = true});
    REQUIRE_SSHD(d);
    // A cancelled prompt answers empty; with a wrong password nothing is accepted.
    int prompts = 0;
    SessionPrompts::instance().askPrompt = [&prompts](KbdIntPrompt) -> QCoro::Task<std::optional<QString>> {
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
        {hostOf("wrong", d, "wrong"), "Authentication Failed: "},
        {dead, "Connection Failed: "},
        {missingJump, "Connection Failed: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host->id.toStdString());
        TermModel &m = open(c.host);
        QStringList lines;
        QObject::connect(&m, &TermModel::lineWritten, [&lines](const QString &l) { lines << l; });
        EXPECT_FALSE(connect(m));
        EXPECT_EQ(m.connectionState(), 2);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(c.prefix)) << lines.last().toStdString();
        EXPECT_FALSE(lines.last().endsWith("\n"));
        EXPECT_FALSE(m.session);
    }
    EXPECT_GT(prompts, 0);
}

TEST_F(TermModelTest, HostKeysAreAskedAndAChangedKeyIsRefusedUnlessAccepted) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    std::vector<HostKeyStatus> asked;
    HostKeyDecision decision = HostKeyDecision::Refuse;
    SessionPrompts::instance().verifyHostKey = [&](HostKeyQuestion q) -> QCoro::Task<HostKeyDecision> {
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
    EXPECT_FALSE(QFile::exists(TermModel::knownHostsPath()));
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
    SshdFixture target;
    REQUIRE_SSHD(target);
    SshdFixture jump2({.permitOpen = {QStringLiteral("127.0.0.1:%1").arg(target.port())}});
    REQUIRE_SSHD(jump2);
    SshdFixture jump1({.permitOpen = {QStringLiteral("127.0.0.1:%1").arg(jump2.port())}});
    REQUIRE_SSHD(jump1);
    Registry::find<HostServiceLogic>()->state->hosts.assign({hostOf("j1", jump1), hostOf("j2", jump2)});
    auto host = hostOf("t", target);
    host->jumpHostIds = QStringList{"j1", "j2"};
    const int baseline = tolvex::detail::liveWorkerCount();

    TermModel &m = open(host);
    Lines lines(m);
    ASSERT_TRUE(connect(m)) << screen(m).toStdString();
    const QString a = "127.0.0.1";
    EXPECT_EQ(lines.text, ConnectionText::connecting() + ConnectionText::jumpChain(2) +
                              ConnectionText::jumpConnecting(1, "j1", a) + ConnectionText::jumpConnected(1) +
                              ConnectionText::jumpAuthenticating(1) + ConnectionText::jumpAuthenticated(1) +
                              ConnectionText::jumpConnecting(2, "j2", a) + ConnectionText::jumpConnected(2) +
                              ConnectionText::jumpAuthenticating(2) + ConnectionText::jumpAuthenticated(2) +
                              ConnectionText::targetConnected() + ConnectionText::targetAuthenticating() +
                              ConnectionText::targetAuthenticated());
    EXPECT_TRUE(jump1.log().contains(QStringLiteral("127.0.0.1 port %1").arg(jump2.port())));
    EXPECT_TRUE(jump2.log().contains(QStringLiteral("127.0.0.1 port %1").arg(target.port())));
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
    EXPECT_TRUE(run(m, "printf '\\xe4\\xb8\\xad|\\xff|\\n'", QString::fromUtf8("中|\uFFFD|"))) << screen(m).toStdString();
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
    EXPECT_EQ(runTask(m.killProcess(999999999)), "");

    // A connection that ends is noticed by the tick.
    m.terminal->textInput(U"kill -9 $PPID\r");
    EXPECT_TRUE(waitUntil([&] { return m.connectionState() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !m.infoTimer->isActive(); }, 3000));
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
    Registry::find<ForwardServiceLogic>()->state->forwards.assign({
        rule("local", "fw", "0", QString::number(localPort), echoPort),
        rule("remote", "fw", "1", echoPort, "0"),
        rule("other", "another-host", "0", "0", echoPort),
    });
    TermModel &m = open(hostOf("fw", d));
    ASSERT_TRUE(connect(m));
    ASSERT_TRUE(waitUntil([&] {
        return m.forwards().size() == 2 && m.forwards()[0]->isRunning() && m.forwards()[1]->isRunning();
    }));
    const PortForward *local = m.forwards()[0]->rule().type == "0" ? m.forwards()[0].get() : m.forwards()[1].get();
    const PortForward *remote = local == m.forwards()[0].get() ? m.forwards()[1].get() : m.forwards()[0].get();
    EXPECT_EQ(local->boundPort(), localPort);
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
    EXPECT_TRUE(run(m, "printf 'plain %s\\n' text; sleep 0.2; printf '\\033[H\\033[2J'; sleep 0.2; echo af$((1))ter",
                    "af1ter"));
    m.release();
    EXPECT_FALSE(m.isRecording());
    EXPECT_FALSE(m.recorder->isOpen());
    QFile f(m.recorder->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("plain text\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("\n⏹️ ---- 清屏/重置命令触发（检测到控制序列: \\x1b[H, \\x1b[2J）----\n\n")))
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
    EXPECT_TRUE(waitUntil([&] { return !m.isRecording() && m.connectionState() == 2; }, 4000));
    EXPECT_FALSE(m.recorder->isOpen());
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
    TermModel::serialPortFactory() = [script]() { return std::make_unique<FakePort>(script); };
    auto host = std::make_shared<HostModel>();
    host->id = "serial";
    host->hostType = 1;
    host->extraParams = nlohmann::ordered_json{{"comPort", "COM3"}, {"baudRate", 115200}};
    TermModel &m = open(host);
    int announced = 0;
    QObject::connect(&sink, &DataWrittenController::dataWritten, [&](const QStringList &) { ++announced; });
    startDetached(m.reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return m.connectionState() == 0 && m.serialLink; }));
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
    ASSERT_TRUE(waitUntil([&] { return script->opened == 2 && m.connectionState() == 0; }));
    EXPECT_EQ(script->closed, 1);
    m.release();
    EXPECT_TRUE(waitUntil([&] { return script->closed == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);

    auto noPort = std::make_shared<HostModel>();
    noPort->hostType = 1;
    TermModel &bad = open(noPort);
    startDetached(bad.reConnect(&sink));
    ASSERT_TRUE(waitUntil([&] { return bad.connectionState() == 2; }));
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
        {"ab\terror", "error", {8, 9, 10, 11, 12}},            // a tab leaves empty cells before the word
        {"中文error", "error", {4, 5, 6, 7, 8}},              // wide characters before it
        {"x 中文 y", "中", {2, 3}},                             // the second cell goes with the first
        {"\x1b[5Ca\x1b[3Cb", "ab", {5, 9}},                   // skipped cells contribute nothing
        {"no match", "zz", {}},
        {"bad (", "(", {}},                                    // an invalid pattern changes nothing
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
