/*
 * Sends real ICMP echoes, first through IcmpPing itself and then through HostsLogic with its
 * pinger hook set to IcmpPing. A reply gives a number from 0 up and silence gives -1. A refused
 * address throws PingError, which getPing turns into -1 as well.
 */
#include "HostsFixture.h"

#include "core/logic/hosts/IcmpPing.h"

#include <QElapsedTimer>

namespace tolvex::test {
namespace {

// Real echoes: loopback answers; an address nobody answers (TEST-NET-2) gives -1.
class PingTest : public HostsFixture {};

TEST_F(PingTest, LoopbackAnswersAndSilentAddressTimesOut) {
    if (IcmpPing::availableMethod() == IcmpPing::Method::none) {
        GTEST_SKIP() << "no ICMP socket and no ping program here";
    }
    const int loop = runTask(IcmpPing::ping("127.0.0.1", 1000));
    EXPECT_GE(loop, 0);
    EXPECT_LT(loop, 1000);
    QElapsedTimer t;
    t.start();
    // Two separate checks: the result is -1, and the wait of 300 ms has ended before 1500 ms.
    EXPECT_EQ(runTask(IcmpPing::ping("198.51.100.77", 300)), -1);
    EXPECT_LT(t.elapsed(), 1500);
}

TEST_F(PingTest, AddressThatLooksLikeAnOptionIsRefused) {
    for (const char *bad : {"-c100", "", "  -f"}) {
        EXPECT_THROW(runTask(IcmpPing::ping(QString::fromLatin1(bad), 300)), PingError) << bad;
    }
}

TEST_F(PingTest, GetPingStoresResultsAndFacilityErrorsStoreNothing) {
    HostsLogic::pingerHook() = [](QString address) { return IcmpPing::ping(std::move(address)); };
    auto *logic = hostsLogic();
    EXPECT_GE(runTask(logic->getPing("127.0.0.1")), 0);
    EXPECT_TRUE(logic->state.pingResults.contains("127.0.0.1"));
    // Refusal and silence both return -1 here, so the stored results are what tells them apart.
    EXPECT_EQ(runTask(logic->getPing("-oops")), -1);
    EXPECT_FALSE(logic->state.pingResults.contains("-oops"));
    // The application's own time-out: one silent echo, 2 s.
    EXPECT_EQ(runTask(logic->getPing("198.51.100.77")), -1);
    EXPECT_EQ(*logic->state.pingResults.get("198.51.100.77"), -1);
}

} // namespace
} // namespace tolvex::test
