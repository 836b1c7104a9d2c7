#pragma once

#include "support/NetNamespace.h"
#include "support/SshdFixture.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace tolvex::test {

// Two jump hosts and a target that only the second can reach: the target
// listens on the loopback of a network namespace of its own, the second hop
// inside that namespace on its end of the veth pair, the first hop on ours.
class HiddenChain {
public:
    // Empty when the chain is running; else why it could not be made.
    // `skip` is set when the machine cannot have a namespace at all (not root).
    QString make(bool *skip) {
        QString why;
        *skip = !NetNamespace::possible(&why);
        if (*skip || !hidden.create(&why)) {
            return why;
        }
        target.emplace(SshdFixture::Options{.netns = hidden.name()});
        if (!target->start(&why)) {
            return why;
        }
        jump2.emplace(SshdFixture::Options{.permitOpen = {QStringLiteral("127.0.0.1:%1").arg(target->port())},
                                           .listenAddress = hidden.innerAddress(),
                                           .netns = hidden.name()});
        if (!jump2->start(&why)) {
            return why;
        }
        jump1.emplace(SshdFixture::Options{
            .permitOpen = {QStringLiteral("%1:%2").arg(hidden.innerAddress()).arg(jump2->port())}});
        if (!jump1->start(&why)) {
            return why;
        }
        return {};
    }

    // Each server had exactly one client, and each from the hop before it.
    ::testing::AssertionResult onlyThroughTheHops() const {
        const auto one = [](const SshdFixture &d, const QString &from, const char *name) {
            const QStringList c = d.connections();
            if (c.size() != 1 || !c[0].startsWith(QStringLiteral("Connection from %1 port").arg(from))) {
                return ::testing::AssertionFailure()
                       << name << " expected one client from " << from.toStdString() << ", log:\n"
                       << d.log().toStdString();
            }
            return ::testing::AssertionSuccess();
        };
        if (auto r = one(*jump1, QStringLiteral("127.0.0.1"), "first hop"); !r) {
            return r;
        }
        if (auto r = one(*jump2, hidden.outerAddress(), "second hop"); !r) {
            return r;
        }
        return one(*target, QStringLiteral("127.0.0.1"), "target");
    }

    NetNamespace hidden;
    // Declared after the namespace so that they stop before it goes.
    std::optional<SshdFixture> target, jump2, jump1;
};

// Makes the chain or ends the test: skipped where no namespace can be had,
// failed where one can but the chain does not come up.
#define REQUIRE_HIDDEN_CHAIN(chain)                                                                                    \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        if (!::tolvex::test::SshdFixture::userReady(&why_)) {                                                          \
            GTEST_SKIP() << "SSH tests need the test user: " << why_.toStdString();                                    \
        }                                                                                                              \
        bool skip_ = false;                                                                                            \
        why_ = (chain).make(&skip_);                                                                                   \
        if (skip_) {                                                                                                   \
            GTEST_SKIP() << why_.toStdString();                                                                        \
        }                                                                                                              \
        ASSERT_TRUE(why_.isEmpty()) << why_.toStdString();                                                             \
    } while (0)

} // namespace tolvex::test
