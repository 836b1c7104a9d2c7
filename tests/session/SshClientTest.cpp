#include "session/ssh/SshClient.h"
#include "support/SshdFixture.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tolvex;
using tolvex::test::SshdFixture;

namespace {

#define REQUIRE_SSHD(fixture)                                                                                          \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (!SshdFixture::userReady(&why_)) {                                                                          \
            GTEST_SKIP() << why_.toStdString();                                                                        \
        }                                                                                                              \
        ASSERT_TRUE((fixture).start(&why_)) << why_.toStdString();                                                     \
    } while (0)

SshConnectOptions optionsFor(const SshdFixture &d, const QString &knownHosts) {
    SshConnectOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = d.port();
    o.username = SshdFixture::user();
    o.knownHostsPath = knownHosts;
    o.verifyHostKey = [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> { co_return HostKeyDecision::AcceptOnce; };
    return o;
}

template <class T>
T wait(QCoro::Task<T> &&task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

TEST(SshClient, PasswordExec) {
    SshdFixture d;
    REQUIRE_SSHD(d);
    QTemporaryDir tmp;
    SshClient c;
    wait(c.connect(optionsFor(d, tmp.filePath("known_hosts"))));
    SshCredentials cr;
    cr.username = SshdFixture::user();
    cr.password = SshdFixture::password();
    wait(c.authenticate(cr));
    auto r = wait(c.exec(QStringLiteral("echo hello; echo err >&2; exit 3")));
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.exitStatus, 3);
}
