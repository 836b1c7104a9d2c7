#include "session/forward/PortForward.h"
#include "session/EchoServer.h"
#include "session/SshTestSupport.h"

#include <QProcess>
#include <QTcpSocket>

using namespace tolvex;
using namespace tolvex::test;

namespace {
struct Connected {
    SshdFixture d;
    SshClient client;
};
} // namespace

TEST(PortForward, LocalRuleCarriesBytesBothWays) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));

    PortForward f([&c] { return &c; }, {"0", "127.0.0.1", "0", "127.0.0.1", QString::number(echo.port)});
    bool ended = false;
    auto running = [](PortForward &f, bool &ended) -> QCoro::Task<> {
        auto r = f.run();
        co_await r;
        ended = true;
    }(f, ended);
    ASSERT_TRUE(waitUntil([&] { return f.isRunning(); }));
    ASSERT_GT(f.boundPort(), 0);
    EXPECT_EQ(echoThrough(f.boundPort(), "ping"), "ping");
    QByteArray big(300000, 'x');
    for (int i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    EXPECT_EQ(echoThrough(f.boundPort(), big), big);
    // A second rule on the same port cannot bind.
    PortForward twice([&c] { return &c; }, {"0", "127.0.0.1", QString::number(f.boundPort()), "127.0.0.1", "1"});
    EXPECT_NE(failureOf(twice.run()), "");
    f.stop();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(f.isRunning());
}

TEST(PortForward, RemoteRuleCarriesBytesAndRefusalEndsQuietly) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    const int remotePort = SshdFixture::freePort();
    PortForward f([&c] { return &c; },
                  {"1", "127.0.0.1", QString::number(echo.port), "127.0.0.1", QString::number(remotePort)});
    auto running = f.run();
    ASSERT_TRUE(waitUntil([&] { return f.isRunning(); }));
    EXPECT_EQ(f.boundPort(), remotePort);
    EXPECT_EQ(echoThrough(remotePort, "pong"), "pong");
    EXPECT_EQ(echoThrough(remotePort, "again"), "again");

    // The server refuses a port that is taken: the rule just ends.
    PortForward taken([&c] { return &c; },
                      {"1", "127.0.0.1", QString::number(echo.port), "127.0.0.1", QString::number(d.port())});
    EXPECT_EQ(failureOf(taken.run()), "");
    EXPECT_FALSE(taken.isRunning());

    // The connection closing ends the rule.
    c.close();
    EXPECT_TRUE(waitUntil([&] { return !f.isRunning(); }));
    EXPECT_EQ(failureOf(std::move(running)), "");
}

TEST(PortForward, BadRulesFail) {
    for (const char *port : {"", "x", "70000", "-1"}) {
        EXPECT_THROW(PortForward::parsePort(port), std::runtime_error) << port;
    }
    EXPECT_EQ(PortForward::parsePort(" 3307 "), 3307);
    PortForward noClient([] { return nullptr; }, {"1", "127.0.0.1", "1", "127.0.0.1", "2"});
    EXPECT_NE(failureOf(noClient.run()), "");
    PortForward badPort([] { return nullptr; }, {"0", "127.0.0.1", "port", "127.0.0.1", "2"});
    EXPECT_NE(failureOf(badPort.run()), "");
}

// Stop ends the listener and every connection already made through it, for a
// local and a remote rule alike: each client sees its connection closed, and
// nothing listens on the port any more.
TEST(PortForward, StopClosesTheListenerAndEveryConnectionThroughIt) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    EchoServer echo;
    ASSERT_TRUE(echo.start());
    SshClient c;
    runTask(c.connect(optionsFor(d)));
    runTask(c.authenticate(passwordLogin()));
    const QString echoPort = QString::number(echo.port);
    const std::vector<std::pair<const char *, PortForwardRule>> rules{
        {"local", {"0", "127.0.0.1", "0", "127.0.0.1", echoPort}},
        {"remote", {"1", "127.0.0.1", echoPort, "127.0.0.1", QString::number(SshdFixture::freePort())}},
    };
    for (const auto &[name, rule] : rules) {
        SCOPED_TRACE(name);
        PortForward f([&c] { return &c; }, rule);
        auto running = f.run();
        ASSERT_TRUE(waitUntil([&] { return f.isRunning(); }));
        const int port = f.boundPort();
        QTcpSocket first, second;
        ASSERT_EQ(echoOn(first, port, "first"), "first");
        ASSERT_EQ(echoOn(second, port, "second"), "second");
        EXPECT_EQ(f.openConnections(), 2u);

        f.stop();
        EXPECT_FALSE(f.isRunning());
        EXPECT_TRUE(waitUntil([&] {
            return first.state() == QAbstractSocket::UnconnectedState &&
                   second.state() == QAbstractSocket::UnconnectedState;
        }, 10000)) << "a connection through the stopped forward is still open";
        EXPECT_EQ(f.openConnections(), 0u);
        EXPECT_EQ(failureOf(std::move(running)), "");
        EXPECT_TRUE(waitUntil([&] { return refusesConnections(port); }, 10000)) << "still listening on " << port;
    }
}
