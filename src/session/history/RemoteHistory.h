#pragma once

#include "core/common/reactive/Observable.h"
#include "session/TermEnvironment.h"
#include "session/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvex {

// The remote shell's command history, read from its history file when the
// session connects and again when the server had no channel for the read.
class RemoteHistory {
public:
    // Runs a command on the session's host (an exec channel or a test's runner).
    using Execute = std::function<QCoro::Task<SshExecResult>(QString command)>;
    // The read may be tried again while this says the connection is open.
    using Open = std::function<bool()>;
    // The server refused the read a channel: it is asked again at the next tick.
    using Refused = std::function<void(const SshChannelRefused &refusal)>;
    static constexpr int kTries = 3;

    RemoteHistory(Execute execute, Open open, Refused refused, const TermEnvironment &environment);
    ~RemoteHistory();

    RxList<QString> history;

    // Reads the history: a failed read is tried again after a pause, at most
    // `tries` reads in all.
    QCoro::Task<> read(int tries = kTries);

    // The remote history file's last lines as the command list: comments and
    // blank lines dropped, every command once at its latest place, oldest
    // first. None when the output says there is no history file.
    static std::optional<QStringList> fromOutput(const QString &output);

private:
    Execute _execute;
    Open _open;
    Refused _refused;
    const TermEnvironment &_environment;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
