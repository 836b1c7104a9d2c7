/*
 * Keeps at most one PortForward per rule id and ties its life to a coroutine: start() puts the
 * forward in _forwards, awaits its run and erases it when the run ends. Two values guard what
 * happens after that wait: _alive tells a resumed run whether this object still exists, _epoch
 * whether stopAll() has emptied the list meanwhile. The starter hears the outcome through its
 * Started callback, other listeners through changed().
 */
#include "session/forward/SessionForwards.h"

#include "core/common/util/Task.h"
#include "core/model/tunnel/ForwardModel.h"

#include <algorithm>

namespace tolvex {

namespace {
// Tells `started` the first outcome of the forward's start, once.
void reportForwardStart(PortForward *forward, SessionForwards::Started started) {
    if (!started) {
        return;
    }
    if (forward->isRunning()) {
        started(std::nullopt);
        return;
    }
    // The connections below share this one callback, and whichever signal comes first uses it up:
    // startFailed followed by destroyed reports just the startFailed reason.
    auto once = std::make_shared<SessionForwards::Started>(std::move(started));
    auto tell = [once](const std::optional<QString> &failure) {
        if (*once) {
            // Emptied before the call, so a callback that sets off another of these signals finds
            // nothing left to run. The explicit null is needed because a moved-from std::function
            // has an unspecified state.
            const SessionForwards::Started call = std::move(*once);
            *once = nullptr;
            call(failure);
        }
    };
    QObject::connect(forward, &PortForward::runningChanged, forward, [tell](bool on) {
        if (on) {
            tell(std::nullopt);
        }
    });
    QObject::connect(forward, &PortForward::startFailed, forward, [tell](const QString &why) { tell(why); });
    // A forward dropped before it came up (the session closed) did not start.
    QObject::connect(forward, &QObject::destroyed, [tell] { tell(QStringLiteral("the session closed")); });
}
} // namespace

SessionForwards::SessionForwards(PortForward::ClientSource client, QObject *parent)
    : QObject(parent), _client(std::move(client)) {}

SessionForwards::~SessionForwards() { *_alive = false; }

void SessionForwards::startAll(const std::vector<std::shared_ptr<ForwardModel>> &rules) {
    for (const auto &rule : rules) {
        startDetached(start(rule));
    }
}

bool SessionForwards::isRunning(const QString &ruleId) const {
    return std::any_of(_forwards.begin(), _forwards.end(),
                       [&](const auto &f) { return f->rule().id == ruleId && f->isRunning(); });
}

bool SessionForwards::stop(const QString &ruleId) {
    for (const auto &f : _forwards) {
        if (f->rule().id == ruleId && f->isRunning()) {
            f->stop(); // its run ends and takes it out of the list
            // Leave the loop here: the ending run erases from _forwards, which would invalidate
            // the iterator.
            return true;
        }
    }
    return false;
}

void SessionForwards::stopAll() {
    // Raised before the loop, so a run that ends inside stop() sees a stale epoch and does not
    // erase from the list being walked.
    ++_epoch;
    const bool hadForwards = !_forwards.empty();
    for (auto &f : _forwards) {
        f->stop();
    }
    _forwards.clear();
    if (hadForwards) {
        emit changed();
    }
}

QCoro::Task<> SessionForwards::start(std::shared_ptr<ForwardModel> rule, Started started) {
    auto alive = _alive;
    const int epoch = _epoch;
    for (const auto &f : _forwards) {
        // A forward still being set up matches too; its outcome then reaches this second caller
        // through the signals.
        if (f->rule().id == rule->uuid) {
            reportForwardStart(f.get(), std::move(started));
            co_return;
        }
    }
    PortForwardRule r{rule->type, rule->localIP, rule->localPort, rule->remoteHost, rule->remotePort, rule->uuid};
    auto forward = std::make_unique<PortForward>(
        [this, alive]() -> SshClient * { return *alive ? _client() : nullptr; }, std::move(r));
    PortForward *running = forward.get();
    // Connected before run(), which may report its outcome before it first suspends.
    reportForwardStart(running, std::move(started));
    connect(running, &PortForward::runningChanged, this, [this] { emit changed(); });
    _forwards.push_back(std::move(forward));
    std::exception_ptr error;
    try {
        auto task = running->run();
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    // Released forwards are gone already; an ended one leaves the list.
    if (*alive && epoch == _epoch) {
        std::erase_if(_forwards, [running](const auto &f) { return f.get() == running; });
        emit changed();
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace tolvex
