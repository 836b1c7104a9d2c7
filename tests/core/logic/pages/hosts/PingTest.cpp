#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/logic/pages/hosts/IcmpPing.h"
#include "support/StoreFixture.h"

#include <QElapsedTimer>
#include <QThread>

namespace tolvex::test {
namespace {

// Real echoes: loopback answers; an address nobody answers (TEST-NET-2) gives -1.
class PingTest : public StoreFixture {
protected:
    // The run-long hosts controller, as the hosts page registers it.
    static HostsLogic *hostsLogic() {
        if (auto *found = Registry::tryFind<HostsLogic>()) {
            return found;
        }
        ScopeGuard runLong(Registry::kNoScope);
        return Registry::put<HostsLogic>();
    }
};

TEST_F(PingTest, LoopbackAnswersAndSilentAddressTimesOut) {
    if (IcmpPing::availableMethod() == IcmpPing::Method::none) {
        GTEST_SKIP() << "no ICMP socket and no ping program here";
    }
    const int loop = runTask(IcmpPing::ping("127.0.0.1", 1000));
    EXPECT_GE(loop, 0);
    EXPECT_LT(loop, 1000);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runTask(IcmpPing::ping("198.51.100.77", 300)), -1);
    EXPECT_LT(t.elapsed(), 1500);
}

// The reply time is the echo's own: a loop busy for longer than the echo
// takes (a loaded machine) does not add its delay before the reply is read.
TEST_F(PingTest, TheReplyTimeLeavesOutTheEventLoopsDelay) {
    if (IcmpPing::availableMethod() == IcmpPing::Method::none) {
        GTEST_SKIP() << "no ICMP socket and no ping program here";
    }
    constexpr int kBusyMs = 600;
    // On a loaded machine the kernel itself may hold a loopback reply back;
    // a time that counts the loop's delay is never under the bound, so one
    // short answer out of a few tries is the proof.
    int best = -1;
    for (int attempt = 0; attempt < 5 && (best < 0 || best >= kBusyMs / 2); ++attempt) {
        auto ping = IcmpPing::ping("127.0.0.1", 5000); // the echo is out when this returns
        // The loop is held up (other work, a slow paint) while the reply comes in.
        // Blocked in the kernel rather than spinning, so that the loopback reply
        // itself is not held back with it.
        QThread::msleep(kBusyMs);
        const int ms = runTask(std::move(ping));
        EXPECT_GE(ms, 0);
        if (ms >= 0 && (best < 0 || ms < best)) {
            best = ms;
        }
    }
    EXPECT_LT(best, kBusyMs / 2) << "the time includes the loop's delay";
}

// A loopback echo is answered within the send: the ping is done before the
// event loop turns, so no delay of a loop busy at start-up is in its time,
// whether or not the kernel stamps arrivals yet.
TEST_F(PingTest, ALoopbackEchoIsTimedWithinTheSend) {
    const IcmpPing::Method method = IcmpPing::availableMethod();
    if (method != IcmpPing::Method::datagram && method != IcmpPing::Method::raw) {
        GTEST_SKIP() << "no ICMP socket here";
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto ping = IcmpPing::ping("127.0.0.1", 5000);
        EXPECT_TRUE(ping.isReady()) << "attempt " << attempt;
        EXPECT_GE(runTask(std::move(ping)), 0);
    }
}

TEST_F(PingTest, AddressThatLooksLikeAnOptionIsRefused) {
    for (const char *bad : {"-c100", "", "  -f"}) {
        EXPECT_THROW(runTask(IcmpPing::ping(QString::fromLatin1(bad), 300)), PingError) << bad;
    }
}

// The fallback when ICMP sockets are refused: the system ping program, one echo.
class PingProgramTest : public PingTest {
protected:
    static constexpr auto kProgram = IcmpPing::Allowed::programOnly;
};

TEST_F(PingProgramTest, LoopbackAnswersSilentAddressGivesMinusOneOptionsAreRefused) {
    // CI installs the program (scripts/install-deps.sh --tests); its absence is a broken machine.
    ASSERT_EQ(IcmpPing::availableMethod(kProgram), IcmpPing::Method::program) << "no ping program on this machine";
    struct Case {
        const char *address;
        int timeoutMs;
        bool answers;
    };
    const Case cases[] = {
        {"127.0.0.1", 5000, true},
        {" 127.0.0.1 ", 5000, true},   // surrounding blanks are not part of the address
        {"198.51.100.77", 300, false}, // TEST-NET-2: nobody answers (TEST-NET-1 holds the gateway here)
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        QElapsedTimer t;
        t.start();
        const int ms = runTask(IcmpPing::ping(QString::fromLatin1(c.address), c.timeoutMs, IcmpPing::kTtl, kProgram));
        if (c.answers) {
            EXPECT_GE(ms, 0);
            EXPECT_LT(ms, c.timeoutMs);
        } else {
            EXPECT_EQ(ms, -1);
            // The program waits in whole seconds: 300 ms becomes one second.
            EXPECT_LT(t.elapsed(), 8000);
        }
    }
    for (const char *bad : {"-c100", "--help", " -f 127.0.0.1", ""}) {
        EXPECT_THROW(runTask(IcmpPing::ping(QString::fromLatin1(bad), 300, IcmpPing::kTtl, kProgram)), PingError)
            << bad;
    }
}

TEST_F(PingTest, GetPingStoresResultsAndFacilityErrorsStoreNothing) {
    auto *logic = hostsLogic(); // the default facility: ICMP echoes
    EXPECT_GE(runTask(logic->getPing("127.0.0.1")), 0);
    EXPECT_TRUE(logic->state.pingResults.contains("127.0.0.1"));
    EXPECT_EQ(runTask(logic->getPing("-oops")), -1);
    EXPECT_FALSE(logic->state.pingResults.contains("-oops"));
    // The application's own time-out: one silent echo, 2 s.
    EXPECT_EQ(runTask(logic->getPing("198.51.100.77")), -1);
    EXPECT_EQ(*logic->state.pingResults.get("198.51.100.77"), -1);
}

} // namespace
} // namespace tolvex::test
