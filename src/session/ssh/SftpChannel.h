#pragma once

#include "session/ssh/detail/ClientCore.h"
#include "session/ssh/detail/SshWorker.h"

#include <libssh/sftp.h>

#include <memory>

namespace tolvex {

// The SFTP client of a connection. Every sftp_* call blocks, so callers hand
// a function that runs on the connection's worker thread with the session;
// its result comes back on the UI thread.
class SftpChannel {
public:
    // `session` is the subsystem's place in the connection's session count.
    explicit SftpChannel(std::shared_ptr<detail::ClientCore> core, ChannelBudget::Lease session = {})
        : _core(std::move(core)), _session(std::move(session)) {}

    // The connection's session channels (transfers open SFTP channels of their own).
    const std::shared_ptr<ChannelBudget> &budget() const { return _core->budget; }
    // Gives a transfer's place back once the server confirmed its channel's close.
    void settle(int channelId, ChannelBudget::Lease lease) const { _core->settle(channelId, std::move(lease)); }

    template <class F>
    auto run(F fn) -> OneShot<std::invoke_result_t<F, sftp_session>> {
        using R = std::invoke_result_t<F, sftp_session>;
        return detail::runOnWorker<R>(_core, [fn = std::move(fn)](SshWorker &w) mutable -> R {
            sftp_session s = w.sftp();
            if (!s) {
                throw SshError(QStringLiteral("SFTP is not open"));
            }
            return fn(s);
        });
    }

    // As run, for one bounded step of a long transfer: afterwards the worker
    // pumps its other channels at once, since the step may have taken their
    // data off the socket into libssh's buffers.
    template <class F>
    auto runSlice(F fn) -> OneShot<std::invoke_result_t<F, sftp_session>> {
        using R = std::invoke_result_t<F, sftp_session>;
        return detail::runOnWorker<R>(_core, [fn = std::move(fn)](SshWorker &w) mutable -> R {
            sftp_session s = w.sftp();
            if (!s) {
                throw SshError(QStringLiteral("SFTP is not open"));
            }
            struct Pump {
                SshWorker &w;
                ~Pump() { w.resumeReading(); }
            } pump{w};
            return fn(s);
        });
    }

private:
    std::shared_ptr<detail::ClientCore> _core;
    ChannelBudget::Lease _session;
};

} // namespace tolvex
