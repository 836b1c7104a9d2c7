#pragma once

#include "session/ssh/SshClient.h"
#include "support/EventLoopWait.h"
#include "support/SshdFixture.h"
#include "support/RunTask.h"

#include <QCoroTask>

#include <gtest/gtest.h>

namespace tolvex::test {

#define REQUIRE_SSHD(fixture)                                                                                          \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (!::tolvex::test::SshdFixture::userReady(&why_)) {                                                          \
            GTEST_SKIP() << "SSH tests need the test user: " << why_.toStdString();                                    \
        }                                                                                                              \
        ASSERT_TRUE((fixture).start(&why_)) << why_.toStdString();                                                     \
    } while (0)

inline HostKeyVerifier acceptOnce() {
    return [](HostKeyQuestion) -> QCoro::Task<HostKeyDecision> { co_return HostKeyDecision::AcceptOnce; };
}

inline SshConnectOptions optionsFor(const SshdFixture &d, const QString &knownHosts = {},
                                    HostKeyVerifier verify = acceptOnce()) {
    SshConnectOptions o;
    o.host = QStringLiteral("127.0.0.1");
    o.port = d.port();
    o.username = SshdFixture::user();
    o.knownHostsPath = knownHosts;
    o.verifyHostKey = std::move(verify);
    return o;
}

inline SshCredentials passwordLogin(const QString &password = SshdFixture::password()) {
    SshCredentials c;
    c.username = SshdFixture::user();
    c.password = password;
    return c;
}

// The error text a task fails with ("" when it succeeds).
template <class T>
std::string failureOf(QCoro::Task<T> &&task, bool *isAuth = nullptr) {
    try {
        runTask(std::move(task));
        return {};
    } catch (const SshAuthError &x) {
        if (isAuth) {
            *isAuth = true;
        }
        return x.what();
    } catch (const std::exception &x) {
        if (isAuth) {
            *isAuth = false;
        }
        return x.what();
    }
    return "unknown error";
}

// Collects what a channel delivers.
struct ChannelOutput {
    QByteArray text;
    bool closed = false;
    explicit ChannelOutput(SshChannel &ch) {
        QObject::connect(&ch, &SshChannel::data, &ch, [this](const QByteArray &b) { text += b; });
        QObject::connect(&ch, &SshChannel::stderrData, &ch, [this](const QByteArray &b) { text += b; });
        QObject::connect(&ch, &SshChannel::closed, &ch, [this]() { closed = true; });
    }
};

} // namespace tolvex::test
