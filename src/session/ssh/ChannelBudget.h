#pragma once

#include <QObject>

#include <QCoroTask>

#include <deque>
#include <memory>

namespace tolvex {

// The session channels (shells, commands, SFTP subsystems) one SSH connection
// holds, and how many its server allows at once. OpenSSH allows 10 unless its
// MaxSessions says otherwise; the first refusal shows the real number. Tunnels
// are no sessions and are not counted. UI thread only.
//
// Transfers, which hold a channel each for as long as they run, get at most a
// few and never all of them: the shell, the file manager's own SFTP, the probe
// shell and at least one command keep theirs. Commands wait for a free channel
// rather than asking for one the server would refuse, and a waiting command
// goes before the next transfer. A channel is free again only once the server
// has confirmed its close: until then the server still counts it.
class ChannelBudget : public QObject, public std::enable_shared_from_this<ChannelBudget> {
    Q_OBJECT
public:
    static constexpr int kAssumedLimit = 10;
    // Never assumed fewer: the shell, the file manager, one transfer, one command.
    static constexpr int kLeastLimit = 4;
    static constexpr int kTransfersAtOnce = 3;
    // What transfers leave for others: the shell, the file manager's SFTP, the
    // probe shell, one command. With fewer the probe shell gives its channel
    // to a waiting command and opens again after it.
    static constexpr int kKeptForOthers = 4;

    // One channel held until the lease is destroyed or released. Move-only.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease() { release(); }

        bool held() const { return _budget != nullptr; }
        // The server opened the channel: it counts there from now on.
        void opened();
        // Gives the place back: the open failed, or the server confirmed the close.
        void release();
        // The server refused the channel this lease was taken for: the
        // channels held besides it are what the server allows. True when
        // that lowered the limit (asking again then may well succeed).
        bool refused();

    private:
        friend class ChannelBudget;
        Lease(std::shared_ptr<ChannelBudget> budget, bool transfer) : _budget(std::move(budget)), _transfer(transfer) {}
        std::shared_ptr<ChannelBudget> _budget;
        bool _transfer = false;
        bool _opened = false;
    };

    static std::shared_ptr<ChannelBudget> create();

    int limit() const { return _limit; }
    int held() const { return _held; }
    int transfers() const { return _transfers; }
    // Channels the server has opened and not yet confirmed closed.
    int open() const { return _open; }
    // Commands waiting for a channel.
    int waiting() const { return _waiting; }
    // Channels the server refused so far.
    int refusals() const { return _refusals; }
    // How many transfers may run at once on this connection.
    int transferSlots() const;
    bool canOpen() const { return _closed || _held < _limit; }

    // Transfers wait for their turn in the order they came: a ticket each.
    quint64 enterTransferLine();
    void leaveTransferLine(quint64 ticket);
    // The ticket is first in line, no command waits and a transfer may start
    // (always once the connection has closed).
    bool mayStartTransfer(quint64 ticket) const;

    // A channel the connection needs whatever the count (the shell, the file manager's SFTP).
    Lease take();
    // A transfer's channel; callers wait for mayStartTransfer first.
    Lease takeTransfer();
    // A command's channel once one is free (at once when the connection has closed:
    // the command then fails on its own).
    QCoro::Task<Lease> waitForChannel();

    // The connection ended: nobody waits any longer.
    void close();

signals:
    // A channel was released, the limit changed or the connection closed.
    void changed();
    // A command began to wait for a channel: a holder that can give its own
    // back for a while (the probe shell) may do so.
    void wanted();

private:
    ChannelBudget() = default;
    void give(bool transfer);
    bool learnRefusal();

    int _limit = kAssumedLimit;
    int _held = 0;
    int _transfers = 0;
    int _open = 0;
    int _waiting = 0;
    int _refusals = 0;
    bool _closed = false;
    std::deque<quint64> _line;
    quint64 _nextTicket = 1;
};

} // namespace tolvex
