#include "session/ConnectionText.h"
#include "session/codec/TerminalCodec.h"
#include "session/ssh/KnownHosts.h"
#include "session/ssh/SshChain.h"
#include "session/ssh/detail/ClientCore.h"
#include "session/SshTestSupport.h"
#include "support/HiddenChain.h"
#include "support/HoldingRelay.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvex;
using namespace tolvex::test;

// The answer to an opening can reach the UI after the stream's first output
// and its close (the worker runs on before the opener resumes): a handle made
// then still gets both, in order.
TEST(SshClient, OutputBeforeTheHandleIsMadeIsKept) {
    struct Case {
        const char *name;
        bool closedEarly;
    };
    for (const Case &k : {Case{"still open", false}, Case{"closed before the handle", true}}) {
        SCOPED_TRACE(k.name);
        auto core = detail::ClientCore::create();
        auto flow = std::make_shared<detail::ChannelFlow>();
        constexpr int kId = 41;
        core->onOpened(kId);
        flow->inflight += 5;
        core->onData(kId, "first", false, flow);
        flow->inflight += 4;
        core->onData(kId, "err\n", true, flow);
        if (k.closedEarly) {
            core->onChannelClosed(kId);
        }
        SshChannel ch(core, kId, flow);
        QByteArray out, err;
        bool closed = false;
        QObject::connect(&ch, &SshChannel::data, &ch, [&](const QByteArray &b) { out += b; });
        QObject::connect(&ch, &SshChannel::stderrData, &ch, [&](const QByteArray &b) { err += b; });
        QObject::connect(&ch, &SshChannel::closed, &ch, [&] { closed = true; });
        ch.start();
        ASSERT_TRUE(waitUntil([&] { return out == "first" && err == "err\n"; }, 10000));
        if (k.closedEarly) {
            EXPECT_TRUE(waitUntil([&] { return closed; }, 10000));
        } else {
            EXPECT_FALSE(closed);
            flow->inflight += 4;
            core->onData(kId, "more", false, flow);
            EXPECT_TRUE(waitUntil([&] { return out == "firstmore"; }, 10000));
        }
        EXPECT_EQ(flow->inflight.load(), 0); // all handed on
    }
}

TEST(SshClient, PasswordLoginRunsCommands) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    EXPECT_TRUE(c.isConnected());
    auto r = runTask(c.exec(QStringLiteral("echo hello; echo err >&2; exit 3")));
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.exitStatus, 3);
    // Channels run side by side on one connection.
    auto a = c.exec(QStringLiteral("sleep 0.3; echo a"));
    auto b = c.exec(QStringLiteral("echo b"));
    EXPECT_EQ(runTask(std::move(b)).out, "b\n");
    EXPECT_EQ(runTask(std::move(a)).out, "a\n");
}

TEST(SshClient, WrongPasswordAndDeadPortFailWithTheirOwnLines) {
    SshdFixture d({.password = true, .keyboardInteractive = false});
    REQUIRE_SSHD(d);
    auto stranger = SshdFixture::makeKey("ed25519", "");
    ASSERT_TRUE(stranger);
    struct Case {
        const char *name;
        QString password;
        bool key;
        const char *line; // the terminal's line
    };
    const Case cases[] = {
        {"wrong password", QStringLiteral("wrong"), false, "Authentication Failed: the password was not accepted"},
        {"unknown key, wrong password", QStringLiteral("wrong"), true,
         "Authentication Failed: the key and the password were not accepted"},
        {"nothing to offer", QString(), false,
         "Authentication Failed: the server asks for a key or a password, and none was given"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SshClient c;
        runTask(c.connect(optionsFor(d)));
        SshCredentials login = passwordLogin(k.password);
        if (k.key) {
            login.keys.push_back({stranger->privateKey, std::nullopt});
        }
        bool isAuth = false;
        const std::string error = failureOf(c.authenticate(login), &isAuth);
        EXPECT_TRUE(isAuth) << error;
        EXPECT_EQ(ConnectionText::failure(SshAuthError(QString::fromStdString(error))).toStdString(), k.line);
    }

    SshClient dead;
    SshConnectOptions o = optionsFor(d);
    o.port = SshdFixture::freePort();
    bool isAuth = true;
    const std::string deadError = failureOf(dead.connect(o), &isAuth);
    EXPECT_FALSE(isAuth);
    EXPECT_NE(deadError, "");
    EXPECT_EQ(ConnectionText::failure(SshError(QString::fromStdString(deadError))),
              "Connection Failed: " + QString::fromStdString(deadError));
    EXPECT_TRUE(
        QString::fromStdString(deadError).startsWith(QStringLiteral("cannot connect to 127.0.0.1:%1: ").arg(o.port)))
        << deadError;
    // Neither line ends with a line break; an unknown error still gets the connection prefix.
    EXPECT_EQ(ConnectionText::failure(std::make_exception_ptr(42)), "Connection Failed: unknown error");
}

namespace {
// Answers every keyboard-interactive prompt with the test user's password.
KbdIntHandler answerWithPassword() {
    return [](KbdIntRequest r) -> QCoro::Task<QStringList> {
        QStringList answers;
        for (std::size_t i = 0; i < r.prompts.size(); ++i) {
            answers << SshdFixture::password();
        }
        co_return answers;
    };
}
} // namespace

// Every answer of the server comes late, later than libssh's own limit on one
// blocking call: a login that keeps getting answers is never cut off.
TEST(SshLogin, AServerSlowToAnswerEveryStepStillLogsIn) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    HoldingRelay relay(QStringLiteral(TOLVEX_HOLDING_RELAY_PATH), d.port());
    ASSERT_NE(relay.port(), 0);
    ASSERT_TRUE(relay.hold(1500));
    SshConnectOptions o = optionsFor(d);
    o.port = relay.port();
    o.timeoutSeconds = 1;
    SshCredentials login = passwordLogin();
    login.keyboardInteractive = answerWithPassword();
    SshClient c;
    runTask(c.connect(o));
    runTask(c.authenticate(login));
    EXPECT_TRUE(c.isConnected());
    ASSERT_TRUE(relay.hold(0));
    EXPECT_EQ(runTask(c.exec(QStringLiteral("echo in"))).out, "in\n");
}

namespace {
// A steady clock that runs a thousand times as fast once rushed: a minute
// passes in 60 ms.
struct RushedClock {
    QElapsedTimer real;
    std::atomic<qint64> rushedAt{-1};
    RushedClock() { real.start(); }
    qint64 now() const {
        const qint64 t = real.elapsed();
        const qint64 at = rushedAt.load();
        return at < 0 ? t : at + (t - at) * 1000;
    }
    void rush() { rushedAt = real.elapsed(); }
};
} // namespace

// A server that stops sending (the relay holds everything it sends) ends the
// attempt once a minute passed without a byte, at whichever step it was.
TEST(SshLogin, AServerThatFallsSilentEndsTheAttemptAfterAMinute) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    for (const bool inKeyExchange : {true, false}) {
        SCOPED_TRACE(inKeyExchange ? "key exchange" : "authentication");
        HoldingRelay relay(QStringLiteral(TOLVEX_HOLDING_RELAY_PATH), d.port());
        ASSERT_NE(relay.port(), 0);
        auto clock = std::make_shared<RushedClock>();
        SshConnectOptions o = optionsFor(d);
        o.port = relay.port();
        o.timeoutSeconds = 1; // libssh's own limit is not what ends it
        o.clock = [clock]() { return clock->now(); };
        SshClient c;
        bool isAuth = true;
        std::string error;
        if (inKeyExchange) {
            ASSERT_TRUE(relay.mute());
            clock->rush();
            error = failureOf(c.connect(o), &isAuth);
        } else {
            runTask(c.connect(o));
            ASSERT_TRUE(relay.mute());
            clock->rush();
            error = failureOf(c.authenticate(passwordLogin()), &isAuth);
        }
        EXPECT_FALSE(isAuth);
        EXPECT_EQ(ConnectionText::failure(SshError(QString::fromStdString(error))).toStdString(),
                  "Connection Failed: the server sent nothing for 60 s");
    }
}

namespace {
int openFds() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}
} // namespace

// A closed client lets go of its socket, once its worker has ended.
TEST(SshLogin, AClosedClientLetsGoOfItsSocket) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    const int workers = detail::liveWorkerCount();
    const int before = openFds();
    for (int round = 0; round < 3; ++round) {
        SshClient c;
        runTask(c.connect(optionsFor(d)));
        runTask(c.authenticate(passwordLogin()));
    }
    ASSERT_TRUE(waitUntil([&] { return detail::liveWorkerCount() == workers; }));
    EXPECT_EQ(openFds(), before);
}

// A server that sends a few bytes now and then is waited for: each byte
// restarts the minute, though the whole takes longer.
TEST(SshLogin, EachByteFromTheServerRestartsTheMinute) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    HoldingRelay relay(QStringLiteral(TOLVEX_HOLDING_RELAY_PATH), d.port());
    ASSERT_NE(relay.port(), 0);
    ASSERT_TRUE(relay.mute());
    auto ms = std::make_shared<std::atomic<qint64>>(0);
    SshConnectOptions o = optionsFor(d);
    o.port = relay.port();
    o.clock = [ms]() { return ms->load(); };
    SshClient c;
    auto connecting = c.connect(o);
    // The server's greeting, a few bytes at a time, 50 s apart.
    ASSERT_TRUE(relay.let(4));
    *ms += 50'000;
    ASSERT_TRUE(relay.let(4));
    *ms += 50'000;
    ASSERT_TRUE(relay.let(4));
    *ms += 50'000;
    ASSERT_TRUE(relay.pass());
    EXPECT_EQ(failureOf(std::move(connecting)), "");
}

TEST(SshClient, StoredKeysWithAndWithoutPassPhrase) {
    struct Case {
        const char *type;
        QString storedPhrase; // as the certificate holds it
        QString keyPhrase;    // what the key was made with
        bool pem;
        bool crlf;
    };
    const Case cases[] = {
        {"ed25519", {}, {}, false, false},
        {"ed25519", QStringLiteral("secret"), QStringLiteral("secret"), false, true},
        {"rsa", {}, {}, true, false},
        {"rsa", QStringLiteral("  spaced  "), QStringLiteral("spaced"), true, true}, // trimmed as a second try
        {"rsa", QStringLiteral(" keep "), QStringLiteral(" keep "), false, false},   // as stored first
    };
    SshdFixture d({.password = false, .keyboardInteractive = false});
    std::vector<SshdFixture::KeyPair> keys;
    for (const auto &k : cases) {
        auto pair = SshdFixture::makeKey(k.type, k.keyPhrase, k.pem);
        ASSERT_TRUE(pair);
        d.authorize(pair->publicKey);
        keys.push_back(*pair);
    }
    REQUIRE_SSHD(d);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &k = cases[i];
        SCOPED_TRACE(testing::Message() << k.type << " case " << i);
        QString text = keys[i].privateKey;
        if (k.crlf) {
            text.replace("\n", "\r\n");
            text += "\r\n\r\n";
        }
        SshCredentials cr = passwordLogin(QString());
        cr.keys.push_back(
            storedPrivateKey(text, k.storedPhrase.isNull() ? std::nullopt : std::optional(k.storedPhrase)));
        SshClient c;
        runTask(c.connect(optionsFor(d)));
        runTask(c.authenticate(cr));
        EXPECT_EQ(runTask(c.exec(QStringLiteral("echo key"))).out, "key\n");
    }
    // A wrong pass phrase is a key that does not parse, not a refused login.
    SshCredentials cr = passwordLogin(QString());
    cr.keys.push_back(storedPrivateKey(keys[1].privateKey, QStringLiteral("nope")));
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    bool isAuth = true;
    EXPECT_NE(failureOf(c.authenticate(cr), &isAuth), "");
    EXPECT_FALSE(isAuth);
}

TEST(SshClient, KeyboardInteractiveAsksEachPrompt) {
    SshdFixture d({.password = false, .keyboardInteractive = true});
    REQUIRE_SSHD(d);
    std::vector<KbdIntPrompt> seen;
    SshCredentials cr = passwordLogin(QString());
    cr.keyboardInteractive = [&seen](KbdIntRequest req) -> QCoro::Task<QStringList> {
        QStringList answers;
        for (const auto &p : req.prompts) {
            seen.push_back(p);
            answers << SshdFixture::password();
        }
        co_return answers;
    };
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(cr));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen[0].text.contains("assword")) << seen[0].text.toStdString();
    EXPECT_FALSE(seen[0].echo);

    // A cancelled prompt answers empty and the login is refused.
    SshCredentials cancelled = passwordLogin(QString());
    cancelled.keyboardInteractive = [](KbdIntRequest req) -> QCoro::Task<QStringList> {
        co_return QStringList(static_cast<int>(req.prompts.size()), QString());
    };
    SshClient c2;
    runTask(c2.connect(optionsFor(d)));
    bool isAuth = false;
    EXPECT_NE(failureOf(c2.authenticate(cancelled), &isAuth), "");
    EXPECT_TRUE(isAuth);
}

TEST(SshClient, HostKeysAreAskedStoredAndAChangeIsRefused) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    QTemporaryDir tmp;
    const QString known = tmp.filePath("data/known_hosts");
    std::vector<HostKeyQuestion> asked;
    auto answer = [&asked](HostKeyDecision decision) -> HostKeyVerifier {
        return [&asked, decision](HostKeyQuestion q) -> QCoro::Task<HostKeyDecision> {
            asked.push_back(q);
            co_return decision;
        };
    };
    {
        SshClient c; // refused: not stored, fails like a connection error
        bool isAuth = true;
        EXPECT_NE(failureOf(c.connect(optionsFor(d, known, answer(HostKeyDecision::Refuse))), &isAuth), "");
        EXPECT_FALSE(isAuth);
        EXPECT_TRUE(c.isClosed());
        EXPECT_FALSE(QFile::exists(known));
    }
    {
        SshClient c;
        runTask(c.connect(optionsFor(d, known, answer(HostKeyDecision::AcceptAndStore))));
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].status, HostKeyStatus::Unknown);
    EXPECT_TRUE(asked[1].key.fingerprint.startsWith("SHA256:"));
    EXPECT_EQ(asked[1].key.type + ' ' + asked[1].key.base64, d.hostKeyLine());
    {
        SshClient c; // stored now: nobody is asked
        runTask(c.connect(optionsFor(d, known, answer(HostKeyDecision::Refuse))));
        runTask(c.authenticate(passwordLogin()));
    }
    EXPECT_EQ(asked.size(), 2u);

    const QString oldLine = d.hostKeyLine();
    QString why;
    ASSERT_TRUE(d.changeHostKey(&why)) << why.toStdString();
    {
        SshClient c;
        EXPECT_NE(failureOf(c.connect(optionsFor(d, known, answer(HostKeyDecision::Refuse)))), "");
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[2].status, HostKeyStatus::Changed);
        EXPECT_FALSE(asked[2].storedFingerprint.isEmpty());
        EXPECT_NE(asked[2].storedFingerprint, asked[2].key.fingerprint);
    }
    {
        SshClient c; // accepted explicitly: replaces the old key
        runTask(c.connect(optionsFor(d, known, answer(HostKeyDecision::AcceptAndStore))));
    }
    QFile f(known);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(d.hostKeyLine()));
    EXPECT_FALSE(text.contains(oldLine));
    EXPECT_EQ(KnownHosts::hostName("10.0.0.1", 22), "10.0.0.1");
    EXPECT_EQ(KnownHosts::hostName("10.0.0.1", 2222), "[10.0.0.1]:2222");
}

TEST(SshClient, ShellEchoesThroughThePtyAndFollowsResizes) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    ChannelOutput out(*shell);
    shell->start();
    // A key is handed to the worker at once, without waiting for the loop to
    // turn; what else is written in that turn follows as one batch.
    const qint64 posts = shell->outputStats().posts;
    shell->write("e");
    EXPECT_EQ(shell->outputStats().posts, posts + 1);
    shell->write("cho $TERM;");
    shell->write(" stty size\n");
    EXPECT_EQ(shell->outputStats().posts, posts + 1);
    ASSERT_TRUE(waitUntil([&] { return out.text.contains("24 80"); })) << out.text.toStdString();
    EXPECT_EQ(shell->outputStats().posts, posts + 2);
    EXPECT_TRUE(out.text.contains("xterm-256color"));
    shell->resizePty(100, 30);
    shell->write("stty size\n");
    ASSERT_TRUE(waitUntil([&] { return out.text.contains("30 100"); })) << out.text.toStdString();
    shell->write("exit\n");
    ASSERT_TRUE(waitUntil([&] { return out.closed; }));
}

TEST(SshClient, AProcessEndingRightAfterClosingALiveSessionExitsCleanly) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    // A few times: a worker left running crashes in OpenSSL's clean-up only now and then.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess p;
        p.start(QStringLiteral(TOLVEX_EXIT_AFTER_CLOSE_PATH),
                {QString::number(d.port()), SshdFixture::user(), SshdFixture::password()});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
}

TEST(SshClient, OutputHeldUntilStartIsNotLost) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    shell->write("echo early-bird\n");
    // Let output arrive before anyone listens.
    waitUntil([] { return false; }, 500);
    ChannelOutput out(*shell);
    shell->start();
    ASSERT_TRUE(waitUntil([&] { return out.text.contains("early-bird\r\n"); })) << out.text.toStdString();
}

TEST(SshClient, SftpOpensAndAServerWithoutItKeepsTheShell) {
    SshdFixture with;
    REQUIRE_SSHD(with);
    {
        SshClient c;
        runTask(c.connect(optionsFor(with)));
        runTask(c.authenticate(passwordLogin()));
        auto sftp = runTask(c.openSftp());
        auto job = sftp->run([](sftp_session s) {
            sftp_attributes a = sftp_stat(s, "/");
            const bool dir = a && a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(a);
            return dir;
        });
        EXPECT_TRUE(QCoro::waitFor(job));
    }
    SshdFixture without({.sftp = false});
    REQUIRE_SSHD(without);
    SshClient c;
    runTask(c.connect(optionsFor(without)));
    runTask(c.authenticate(passwordLogin()));
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    EXPECT_NE(failureOf(c.openSftp()), "");
    ChannelOutput out(*shell);
    shell->start();
    shell->write("echo still-here\n");
    EXPECT_TRUE(waitUntil([&] { return out.text.contains("still-here\r\n"); })) << out.text.toStdString();
}

TEST(SshChainTest, TwoJumpHostsReachTheTargetAndCloseReleasesAll) {
    HiddenChain net;
    REQUIRE_HIDDEN_CHAIN(net);
    const NetNamespace &hidden = net.hidden;
    const SshdFixture &target = *net.target, &jump2 = *net.jump2, &jump1 = *net.jump1;
    const int baseline = detail::liveWorkerCount();

    auto hop = [](const QString &name, const QString &address, const SshdFixture &d) {
        return SshHop{name, address, d.port(), passwordLogin()};
    };
    QString lines;
    SshChain::Options o;
    o.verifyHostKey = acceptOnce();
    o.write = [&lines](const QString &l) { lines += l; };
    o.hopPauseMs = o.chainPauseMs = o.authPauseMs = 0;
    auto chain = std::make_shared<SshChain>();
    std::vector<std::optional<SshHop>> hops{hop("j1", "127.0.0.1", jump1), hop("j2", hidden.innerAddress(), jump2)};
    const SshHop to = hop("t", "127.0.0.1", target);
    runTask(SshChain::connect(chain, hops, to, o));
    ASSERT_EQ(chain->jumps.size(), 2u);
    ASSERT_TRUE(chain->target);
    EXPECT_EQ(runTask(chain->target->exec(QStringLiteral("echo $SSH_CONNECTION"))).out.split(' ').value(2),
              "127.0.0.1");
    EXPECT_EQ(lines, QString::fromUtf8("\x1b[36m\u26D3\uFE0F  Establishing connection via 2 jump host(s)...\x1b[0m\r\n"
                                       "\x1b[33m\U0001F501 Connecting to jump host 1: j1 (127.0.0.1)...\x1b[0m\r\n"
                                       "Connected to jump host 1\r\n"
                                       "\x1b[33m\U0001F510 Authenticating jump host 1...\x1b[0m\r\n"
                                       "\x1b[32m\u2705 Jump host 1 authenticated.\x1b[0m\r\n"
                                       "\x1b[33m\U0001F501 Connecting to jump host 2: j2 (%1)...\x1b[0m\r\n"
                                       "Connected to jump host 2\r\n"
                                       "\x1b[33m\U0001F510 Authenticating jump host 2...\x1b[0m\r\n"
                                       "\x1b[32m\u2705 Jump host 2 authenticated.\x1b[0m\r\n"
                                       "Connected,Authenticating...\r\n"
                                       "\x1b[33m\U0001F510 Authenticating target host...\x1b[0m\r\n"
                                       "\x1b[32m\u2705 Target host authenticated.\x1b[0m\r\n")
                         .arg(hidden.innerAddress()));
    EXPECT_TRUE(net.onlyThroughTheHops());
    EXPECT_GE(detail::liveWorkerCount(), baseline + 3);
    chain.reset();
    EXPECT_TRUE(waitUntil([&] { return detail::liveWorkerCount() == baseline; }));

    // A missing hop fails when reached and closes the hop made before it.
    lines.clear();
    auto failing = std::make_shared<SshChain>();
    std::vector<std::optional<SshHop>> broken{hop("j1", "127.0.0.1", jump1), std::nullopt};
    EXPECT_NE(failureOf(SshChain::connect(failing, broken, to, o)), "");
    EXPECT_FALSE(failing->target);
    ASSERT_EQ(failing->jumps.size(), 1u);
    EXPECT_TRUE(failing->jumps[0]->isClosed());
}

TEST(SshClient, ALostConnectionIsReportedOnTheEventLoop) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    QString reason;
    QObject::connect(&c, &SshClient::disconnected, [&reason](const QString &r) { reason = r; });
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    ChannelOutput out(*shell);
    shell->start();
    // The shell's parent is the server process of this connection.
    shell->write("kill -9 $PPID\n");
    ASSERT_TRUE(waitUntil([&] { return c.isClosed(); }));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return out.closed; }));
    EXPECT_NE(failureOf(c.exec(QStringLiteral("true"))), "");
}

TEST(SshClient, AGbkHostThroughTheLegacyCodec) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    auto codec = TerminalCodec::forLabel(QStringLiteral("gbk (compatible with GB-2312)"));
    QString screen;
    QObject::connect(shell.get(), &SshChannel::data, [&](const QByteArray &b) { screen += codec->decode(b); });
    shell->start();
    // Typed text goes out GBK-encoded too: the remote shell echoes it back.
    shell->write(codec->encode(QString::fromUtf8("printf '\\xd6\\xd0\\n'; echo 文\n")));
    // The two lines may arrive in separate chunks: wait for both.
    const auto has = [&](const char *text) { return screen.contains(QString::fromUtf8(text)); };
    EXPECT_TRUE(waitUntil([&] { return has("\r中\r\n") && has("\n文\r\n"); })) << screen.toStdString();
}

// The server ends channels while we are still writing to them: a command that
// stops reading and exits, and a tunnel whose far end reads a little and hangs
// up. Each ends in a closed channel and leaves the connection usable; under
// ASan a channel freed while the worker still walks it shows up here.
TEST(SshClient, ChannelsTheServerClosesWhileWeWriteEndCleanly) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    const QByteArray block(256 * 1024, 'w');

    for (const char *command : {"head -c 100000 >/dev/null", "exit 0", "sleep 0.3"}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << command << " round " << round);
            auto ch = runTask(c.openExec(QString::fromLatin1(command)));
            ChannelOutput out(*ch);
            ch->start();
            // Feed the channel well past its window, so writes are still queued
            // when the server closes it; unbounded feeding only measures memory.
            qint64 fed = 0;
            EXPECT_TRUE(waitUntil(
                [&] {
                    if (fed < 8 * 1024 * 1024) {
                        ch->write(block);
                        fed += block.size();
                    }
                    return out.closed;
                },
                60000));
        }
    }

    // A far end that takes a little, then closes its socket under our writes.
    QTcpServer sink;
    ASSERT_TRUE(sink.listen(QHostAddress::LocalHost, 0));
    int hungUp = 0;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = sink.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &hungUp] {
                s->readAll();
                if (s->property("taken").toInt() == 0) {
                    s->setProperty("taken", 1);
                    return;
                }
                ++hungUp;
                s->abort();
                s->deleteLater();
            });
        }
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "tunnel round " << round);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        runTask(c.forwardSocket(fds[0], QStringLiteral("127.0.0.1"), sink.serverPort()));
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        // Ends when the bridge closes our socket pair: writes fail or reads see the end.
        bool ended = false;
        EXPECT_TRUE(waitUntil(
            [&] {
                if (::send(fds[1], block.constData(), static_cast<size_t>(block.size()), MSG_NOSIGNAL) < 0 &&
                    errno != EAGAIN && errno != EWOULDBLOCK) {
                    ended = true;
                }
                char buf[4096];
                const ssize_t n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ended = true;
                }
                return ended;
            },
            60000));
        ::close(fds[1]);
    }
    EXPECT_GE(hungUp, 1);

    // The other way round: the far end sends without end, our side hangs up.
    QTcpServer source;
    ASSERT_TRUE(source.listen(QHostAddress::LocalHost, 0));
    const QByteArray chunk(64 * 1024, 's');
    int sourceGone = 0;
    QObject::connect(&source, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = source.nextPendingConnection()) {
            auto more = [s, &chunk] {
                if (s->bytesToWrite() < 4 * chunk.size()) {
                    s->write(chunk);
                }
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, &sourceGone] {
                ++sourceGone;
                s->deleteLater();
            });
            more();
        }
    });
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "source round " << round);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        runTask(c.forwardSocket(fds[0], QStringLiteral("127.0.0.1"), source.serverPort()));
        QByteArray got;
        ASSERT_TRUE(waitUntil(
            [&] {
                char buf[4096];
                const ssize_t n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    got.append(buf, static_cast<int>(n));
                }
                return got.size() >= 4096;
            },
            30000));
        ::close(fds[1]);
        // The bridge sends into the closed pair until it notices, then ends the channel.
        EXPECT_TRUE(waitUntil([&] { return sourceGone == round + 1; }, 60000));
    }
    EXPECT_TRUE(c.isConnected());
    EXPECT_EQ(runTask(c.exec(QStringLiteral("echo still"))).out, "still\n");
}

// A stream many windows long, with stderr lines among it: every byte of each
// comes, in order and apart from the other, whether the reader takes it at
// once or only after the worker stopped reading for it (held before start).
TEST(SshClient, LongStreamsArriveWholeInOrderAndApart) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    QTemporaryDir remote;
    ASSERT_TRUE(remote.isValid());
    ::chmod(QFile::encodeName(remote.path()).constData(), 0777);
    constexpr int kLines = 1500000; // about 11 MB: several windows and high-water marks
    QByteArray expectedOut;
    for (int i = 1; i <= kLines; ++i) {
        expectedOut += QByteArray::number(i);
        expectedOut += '\n';
    }
    QByteArray expectedErr;
    for (int i = 1; i <= 40; ++i) {
        expectedErr += "err " + QByteArray::number(i) + '\n';
    }
    struct Case {
        const char *name;
        bool holdFirst;
    };
    for (const Case &k : {Case{"read at once", false}, Case{"held until the worker stopped reading", true}}) {
        SCOPED_TRACE(k.name);
        const QString progress = QDir(remote.path()).filePath(QString::fromLatin1(k.holdFirst ? "held" : "direct"));
        // stdout in pieces with a stderr line between them; the progress
        // file tells how far the command got.
        const QString command = QStringLiteral("i=0; while [ $i -lt 40 ]; do s=$((i * %1 + 1)); "
                                               "seq $s $((s + %1 - 1)); i=$((i + 1)); echo \"err $i\" >&2; "
                                               "echo $i > %2; done")
                                    .arg(kLines / 40)
                                    .arg(progress);
        auto ch = runTask(c.openExec(command));
        QByteArray out, err;
        bool closed = false;
        QObject::connect(ch.get(), &SshChannel::data, ch.get(), [&](const QByteArray &b) { out += b; });
        QObject::connect(ch.get(), &SshChannel::stderrData, ch.get(), [&](const QByteArray &b) { err += b; });
        QObject::connect(ch.get(), &SshChannel::closed, ch.get(), [&] { closed = true; });
        if (k.holdFirst) {
            // Nothing is consumed until the command has written more than the
            // window and the worker's high-water mark together.
            ASSERT_TRUE(waitUntil(
                [&] {
                    QFile f(progress);
                    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed().toInt() >= 12;
                },
                60000));
        }
        ch->start();
        ASSERT_TRUE(waitUntil([&] { return closed; }, 120000));
        EXPECT_EQ(out.size(), expectedOut.size());
        EXPECT_TRUE(out == expectedOut) << "stdout differs from byte " << [&] {
            qsizetype i = 0;
            while (i < out.size() && i < expectedOut.size() && out[i] == expectedOut[i]) {
                ++i;
            }
            return i;
        }();
        EXPECT_EQ(err, expectedErr);
    }
}

namespace {

// What the connections' worker threads did, read from the kernel: each
// thread's wake-ups (context switches) and CPU time, by thread id.
struct WorkerThreads {
    struct Counts {
        qint64 wakeups = 0;
        qint64 cpuTicks = 0;
    };
    std::map<QString, Counts> byTask;

    static WorkerThreads now() {
        WorkerThreads w;
        for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString dir = "/proc/self/task/" + task;
            QFile comm(dir + "/comm");
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "ssh-worker") {
                continue;
            }
            Counts c;
            QFile status(dir + "/status");
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.contains("ctxt_switches:")) {
                        c.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
                    }
                }
            }
            QFile stat(dir + "/stat");
            if (stat.open(QIODevice::ReadOnly)) {
                // Past the name in parentheses: utime and stime are the 12th and 13th fields.
                const QByteArray s = stat.readAll();
                const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
                if (f.size() > 12) {
                    c.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
                }
            }
            w.byTask[task] = c;
        }
        return w;
    }
    // The growth since `before` of the threads alive at both times.
    Counts since(const WorkerThreads &before) const {
        Counts d;
        for (const auto &[task, c] : byTask) {
            auto it = before.byTask.find(task);
            if (it != before.byTask.end()) {
                d.wakeups += c.wakeups - it->second.wakeups;
                d.cpuTicks += c.cpuTicks - it->second.cpuTicks;
            }
        }
        return d;
    }
};

// A logged-in client whose keep-alive lies far beyond any test, so that only
// the channels' traffic wakes its worker.
void logInQuietly(SshClient &c, const SshdFixture &d) {
    SshConnectOptions o = optionsFor(d);
    o.keepAliveSeconds = 3600;
    runTask(c.connect(o));
    runTask(c.authenticate(passwordLogin()));
}

bool atPrompt(const QByteArray &text) {
    const qsizetype ready = text.indexOf("ready-2\r\n");
    return ready >= 0 && text.indexOf("P> ", ready) > ready;
}

// A shell at its prompt, typed commands not echoed.
std::unique_ptr<SshChannel> quietShell(SshClient &c, ChannelOutput *&out) {
    auto shell = runTask(c.openShell(QStringLiteral("xterm-256color"), 80, 24));
    out = new ChannelOutput(*shell);
    shell->start();
    shell->write("stty -echo; PS1='P> '; echo ready-$((1+1))\n");
    waitUntil([&] { return atPrompt(out->text); });
    return shell;
}

} // namespace

// The worker sleeps until the socket or the UI side has something for it: an
// idle session costs no wake-ups, however many connections are open.
TEST(SshWorker, AnIdleConnectionDoesNotWakeItsWorker) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    logInQuietly(c, d);
    ChannelOutput *out = nullptr;
    auto shell = quietShell(c, out);
    std::unique_ptr<ChannelOutput> owned(out);
    ASSERT_TRUE(atPrompt(out->text)) << out->text.toStdString();
    const WorkerThreads before = WorkerThreads::now();
    ASSERT_FALSE(before.byTask.empty());
    // A window of idle time: a polling worker wakes every few milliseconds in it.
    waitUntil([] { return false; }, 1000);
    const auto idle = WorkerThreads::now().since(before);
    EXPECT_LE(idle.wakeups, 3);
    // And it still answers at once.
    shell->write("echo back-$((2*3))\n");
    EXPECT_TRUE(waitUntil([&] { return out->text.contains("back-6"); })) << out->text.toStdString();
}

// Output that a blocking SFTP call took off the socket sits in the library's
// buffers, where the socket no longer announces it: it is handed on when the
// call returns, not when the connection next carries something.
TEST(SshWorker, OutputTakenInByABlockingCallIsHandedOnWhenItReturns) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    logInQuietly(c, d);
    auto sftp = runTask(c.openSftp());
    // Its output comes while the call below blocks, and nothing after it.
    auto late = runTask(c.openExec(QStringLiteral("sleep 0.5; echo mark-$((6*7))")));
    ChannelOutput out(*late);
    late->start();
    auto blocking = sftp->run([](sftp_session s) {
        pollfd p{ssh_get_fd(s->session), POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) {
            return false;
        }
        // Everything that arrives is taken in by the calls, the command's output with it.
        do {
            sftp_attributes_free(sftp_stat(s, "/"));
        } while (::poll(&p, 1, 300) > 0);
        return true;
    });
    ASSERT_TRUE(QCoro::waitFor(blocking)) << "the command's output never came";
    EXPECT_TRUE(waitUntil([&] { return out.text.contains("mark-42"); }, 3000)) << out.text.toStdString();
    EXPECT_TRUE(waitUntil([&] { return out.closed; }, 3000));
}

// A stream nobody reads yet stops the worker's reading; the bytes still on
// the socket then must not keep it busy.
TEST(SshWorker, AStreamNobodyReadsLeavesTheWorkerAtRest) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    SshClient c;
    logInQuietly(c, d);
    // Not started: what arrives is held, up to the high-water mark, then the socket fills.
    auto flood = runTask(c.openExec(QStringLiteral("head -c 30000000 /dev/zero")));
    qint64 got = 0;
    bool ended = false;
    QObject::connect(flood.get(), &SshChannel::data, [&](const QByteArray &b) { got += b.size(); });
    QObject::connect(flood.get(), &SshChannel::closed, [&] { ended = true; });
    // A while for the held bytes to reach the mark and the socket to fill.
    waitUntil([] { return false; }, 500);
    // Ticks of 10 ms: a worker spinning on the readable socket spends every second it is given,
    // while a loaded machine may still be taking the held bytes in during the first one.
    qint64 quietest = std::numeric_limits<qint64>::max();
    for (int window = 0; window < 5 && quietest > 20; ++window) {
        const WorkerThreads before = WorkerThreads::now();
        waitUntil([] { return false; }, 1000);
        quietest = std::min(quietest, WorkerThreads::now().since(before).cpuTicks);
    }
    EXPECT_LE(quietest, 20);
    // Nothing was lost meanwhile: the stream comes whole once it is read.
    flood->start();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 120000));
    EXPECT_EQ(got, 30000000);
    EXPECT_TRUE(c.isConnected());
}
