#pragma once

#include "core/common/util/OneShot.h"
#include "session/probes/ProbeFrames.h"
#include "session/probes/ProbeScripts.h"

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

class SshClient;

// What a probe shell talks through: an exec channel of the session's client,
// or a local bash in tests. UI thread.
class ProbeLink : public QObject {
    Q_OBJECT
public:
    virtual void write(const QByteArray &bytes) = 0;
    // Ends the link without the closed() signal.
    virtual void close() = 0;
    // A command waits for the channel this link holds (the connection has no other).
    virtual bool othersWait() const { return false; }

signals:
    void data(const QByteArray &bytes);
    // The other end went away.
    void closed();
    // A command began to wait for a channel: see othersWait().
    void othersWaiting();
};

// The session's long-lived probe shell: one bash that runs the periodic
// probes one request after the other, so a tick costs the server no channel,
// no sshd fork and no login shell. It opens at the first request and again at
// the first request after it ended. On a server that leaves no channel for a
// command beside it, it ends between requests while a command waits. UI thread only; the channel's output is
// read by the connection's worker like a shell's, in slices, and parsed here.
class ProbeShell : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<QCoro::Task<std::unique_ptr<ProbeLink>>()>;

    explicit ProbeShell(Opener open, QObject *parent = nullptr);
    ~ProbeShell() override; // closes the shell; what waits fails

    // Sends the request, after opening the shell when none runs; `answer`
    // gets what the probe printed, or fails: SshChannelRefused when the
    // server had no channel for the shell, SshError when the shell ended or
    // answered out of turn. Gives the number of the shell that runs it.
    int send(ProbeScripts::Step step, OneShot<QByteArray> answer);
    // The shell of that number still runs (or is opening): a window begun in
    // one shell has no first reading in the next.
    bool runs(int shell) const;
    // Ends the shell; what waits fails.
    void close();

    // Opens the shell on an exec channel of the client.
    static Opener overSsh(std::weak_ptr<SshClient> client);

private:
    struct Request {
        quint64 sequence;
        ProbeScripts::Step step;
        OneShot<QByteArray> answer;
    };
    QCoro::Task<> open(int shell);
    void attach(std::unique_ptr<ProbeLink> link);
    void writeRequest(const Request &r);
    void onData(const QByteArray &bytes);
    void onClosed();
    // Between requests, a command that waits for a channel gets this one: the
    // shell opens again at the next request, after the command.
    void giveWayIfWanted();
    // Drops the link and fails every request sent or waiting.
    void end(const QString &why);
    void failAll(std::exception_ptr error);

    Opener _open;
    std::unique_ptr<ProbeLink> _link;
    std::optional<ProbeFrames> _frames;
    bool _opening = false;
    int _shell = 0;
    quint64 _sequence = 0;
    std::deque<Request> _waiting; // before the shell is open
    std::deque<Request> _sent;    // written, answered in this order
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
