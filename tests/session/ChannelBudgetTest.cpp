#include "core/common/util/OneShot.h"
#include "session/probes/ProbeShell.h"
#include "session/ssh/ChannelBudget.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tolvex;
using namespace tolvex::test;

namespace {

// Channels of one connection as the server sees them: `open` opened there,
// `unanswered` asked for and not yet answered.
struct Connection {
    std::shared_ptr<ChannelBudget> budget = ChannelBudget::create();
    std::vector<ChannelBudget::Lease> open;
    std::vector<ChannelBudget::Lease> unanswered;

    void openChannels(int n) {
        for (int i = 0; i < n; ++i) {
            open.push_back(budget->take());
            open.back().opened();
        }
    }
    // The server refuses one more: true when the limit went down.
    bool refuseOneMore() {
        ChannelBudget::Lease refused = budget->take();
        return refused.refused();
    }
    // A server of `sessions` that refused a channel with all of them open,
    // with only `keep` of them still open afterwards.
    static std::unique_ptr<Connection> learned(int sessions, int keep) {
        auto c = std::make_unique<Connection>();
        c->openChannels(sessions);
        c->refuseOneMore();
        c->open.resize(static_cast<std::size_t>(keep));
        return c;
    }
};

QCoro::Task<> waitInto(std::shared_ptr<ChannelBudget> budget, std::optional<ChannelBudget::Lease> &out) {
    auto waiting = budget->waitForChannel();
    out = co_await waiting;
}

void settleEvents() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace

TEST(ChannelBudgetTest, TheLimitLearnedIsWhatTheServerHeldOpen) {
    struct Case {
        int open;        // channels the server had opened when it refused
        int unanswered;  // asked for meanwhile, no answer yet
        int limit;       // learned
        bool lowered;
    };
    const Case cases[] = {
        {4, 0, 4, true},
        {4, 3, 4, true}, // what is still unanswered is not held on the server
        {6, 1, 6, true},
        {9, 0, 9, true},
        {10, 0, 10, false}, // what was assumed
        {2, 0, ChannelBudget::kLeastLimit, true},
    };
    for (const Case &c : cases) {
        Connection conn;
        conn.openChannels(c.open);
        for (int i = 0; i < c.unanswered; ++i) {
            conn.unanswered.push_back(conn.budget->take());
        }
        EXPECT_EQ(conn.refuseOneMore(), c.lowered) << c.open << "+" << c.unanswered;
        EXPECT_EQ(conn.budget->limit(), c.limit) << c.open << "+" << c.unanswered;
        EXPECT_EQ(conn.budget->open(), c.open);
    }
    // A channel closed here that the server still counts keeps its place until
    // the lease goes (the server's close): a refusal meanwhile learns it too.
    Connection conn;
    conn.openChannels(4);
    EXPECT_TRUE(conn.refuseOneMore());
    conn.open.pop_back();
    EXPECT_EQ(conn.budget->open(), 3);
    EXPECT_FALSE(conn.refuseOneMore()) << "no lower than the four the session needs";
    EXPECT_EQ(conn.budget->limit(), 4);
}

TEST(ChannelBudgetTest, TransfersStartOnlyInTheirSlots) {
    struct Case {
        int sessions;
        int places;
    };
    // The shell, the file manager, the probe shell and a command keep theirs; one transfer at least.
    const Case cases[] = {{4, 1}, {5, 1}, {6, 2}, {7, 3}, {10, 3}};
    for (const Case &c : cases) {
        // The shell and the file manager's SFTP are open; many transfers queue.
        std::unique_ptr<Connection> conn = Connection::learned(c.sessions, 2);
        ChannelBudget &b = *conn->budget;
        ASSERT_EQ(b.limit(), c.sessions);
        EXPECT_EQ(b.transferSlots(), c.places) << c.sessions;
        std::vector<ChannelBudget::Lease> running;
        for (int i = 0; i < 5; ++i) {
            const quint64 ticket = b.enterTransferLine();
            if (!b.mayStartTransfer(ticket)) {
                b.leaveTransferLine(ticket);
                break;
            }
            running.push_back(b.takeTransfer());
            running.back().opened();
            b.leaveTransferLine(ticket);
        }
        EXPECT_EQ(static_cast<int>(running.size()), c.places) << c.sessions;
        EXPECT_EQ(b.transfers(), c.places);
        EXPECT_LT(b.held(), b.limit()) << "a channel stays free for the rest";
        // One that ends lets the next in line go.
        const quint64 next = b.enterTransferLine();
        EXPECT_FALSE(b.mayStartTransfer(next));
        running.pop_back();
        EXPECT_TRUE(b.mayStartTransfer(next)) << c.sessions;
        b.leaveTransferLine(next);
    }
}

TEST(ChannelBudgetTest, ACommandWaitsForAFreeChannelAndGoesBeforeTheNextTransfer) {
    // Four sessions: the shell, the file manager and the probe shell hold
    // three, a transfer the fourth, another transfer waits in line.
    std::unique_ptr<Connection> conn = Connection::learned(4, 3);
    const std::shared_ptr<ChannelBudget> budget = conn->budget;
    const quint64 first = budget->enterTransferLine();
    ASSERT_TRUE(budget->mayStartTransfer(first));
    std::optional<ChannelBudget::Lease> transfer = budget->takeTransfer();
    transfer->opened();
    budget->leaveTransferLine(first);
    const quint64 second = budget->enterTransferLine();
    EXPECT_FALSE(budget->mayStartTransfer(second));

    int wanted = 0;
    QObject context;
    QObject::connect(budget.get(), &ChannelBudget::wanted, &context, [&] { ++wanted; });
    std::optional<ChannelBudget::Lease> command;
    QCoro::Task<> waiting = waitInto(budget, command);
    settleEvents();
    EXPECT_FALSE(command.has_value()) << "no channel is free: the command waits";
    EXPECT_EQ(budget->waiting(), 1);
    EXPECT_EQ(wanted, 1) << "a holder that can give way is told";
    EXPECT_EQ(budget->held(), 4);

    // The transfer ends (the server confirmed its channel's close): its channel
    // goes to the command, not to the next transfer.
    transfer.reset();
    EXPECT_FALSE(budget->mayStartTransfer(second)) << "the waiting command goes first";
    ASSERT_TRUE(waitUntil([&] { return command.has_value(); }));
    EXPECT_TRUE(command->held());
    EXPECT_EQ(budget->waiting(), 0);
    EXPECT_FALSE(budget->mayStartTransfer(second));
    command.reset();
    EXPECT_TRUE(budget->mayStartTransfer(second));
    budget->leaveTransferLine(second);
}

TEST(ChannelBudgetTest, NobodyWaitsOnceTheConnectionClosed) {
    std::unique_ptr<Connection> conn = Connection::learned(4, 4);
    std::optional<ChannelBudget::Lease> command;
    QCoro::Task<> waiting = waitInto(conn->budget, command);
    settleEvents();
    ASSERT_FALSE(command.has_value());
    const quint64 ticket = conn->budget->enterTransferLine();
    EXPECT_FALSE(conn->budget->mayStartTransfer(ticket));
    conn->budget->close();
    EXPECT_TRUE(conn->budget->mayStartTransfer(ticket));
    EXPECT_TRUE(waitUntil([&] { return command.has_value(); }));
    conn->budget->leaveTransferLine(ticket);
}

namespace {

// A probe shell's channel seen from the test: what was written, whether it
// was closed, and whether a command waits for a channel.
struct LinkState {
    QByteArray written;
    bool closed = false;
    bool othersWait = false;
};

class FakeLink : public ProbeLink {
public:
    explicit FakeLink(std::shared_ptr<LinkState> state) : _state(std::move(state)) {}
    void write(const QByteArray &bytes) override { _state->written += bytes; }
    void close() override { _state->closed = true; }
    bool othersWait() const override { return _state->othersWait; }
    // The shell's answer to request `sequence`, framed with its token (the first line written).
    void answer(quint64 sequence, const QByteArray &body) {
        const QByteArray token = _state->written.left(_state->written.indexOf('\n'));
        emit data(body + '\n' + token + ' ' + QByteArray::number(sequence) + '\n');
    }

private:
    std::shared_ptr<LinkState> _state;
};

} // namespace

// Where the server leaves no channel beside it, the probe shell ends once its
// requests are answered while a command waits, and opens again at the next request.
TEST(ProbeShellGivesWay, ToAWaitingCommandBetweenRequestsOnly) {
    std::vector<std::shared_ptr<LinkState>> links;
    FakeLink *current = nullptr;
    ProbeShell shell([&]() -> QCoro::Task<std::unique_ptr<ProbeLink>> {
        links.push_back(std::make_shared<LinkState>());
        auto link = std::make_unique<FakeLink>(links.back());
        current = link.get();
        co_return link;
    });
    OneShot<QByteArray> first;
    shell.send(ProbeScripts::Step::Network, first);
    ASSERT_TRUE(waitUntil([&] { return !links.empty() && links[0]->written.contains("network"); }));

    links[0]->othersWait = true;
    emit current->othersWaiting();
    EXPECT_FALSE(links[0]->closed) << "a request is still unanswered";
    current->answer(1, "{}");
    EXPECT_TRUE(first.isDone());
    EXPECT_TRUE(links[0]->closed) << "answered: the channel goes to the command";

    // The next request opens a new shell; nobody waits now, so it stays.
    OneShot<QByteArray> second;
    shell.send(ProbeScripts::Step::Memory, second);
    ASSERT_TRUE(waitUntil([&] { return links.size() == 2 && links[1]->written.contains("memory"); }));
    current->answer(2, "{}");
    EXPECT_TRUE(second.isDone());
    EXPECT_FALSE(links[1]->closed);
    // Told while idle, it gives way at once.
    links[1]->othersWait = true;
    emit current->othersWaiting();
    EXPECT_TRUE(links[1]->closed);
}
