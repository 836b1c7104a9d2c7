#pragma once

#include "session/forward/PortForward.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

class ForwardModel;

// The port forwards of one session: the host's saved rules started when the
// session connects, a rule started from the forwarding dialog, each ended
// alone or all with the connection. Lives on the event loop.
class SessionForwards : public QObject {
    Q_OBJECT
public:
    // Told once whether a forward's listener came up: no reason when it is
    // bound, or when the rule's forward already runs in this session.
    using Started = std::function<void(const std::optional<QString> &failure)>;

    // `client` is the session's SSH client when a connection arrives (none: refused).
    explicit SessionForwards(PortForward::ClientSource client, QObject *parent = nullptr);
    ~SessionForwards() override;

    // Starts every rule without waiting.
    void startAll(const std::vector<std::shared_ptr<ForwardModel>> &rules);
    // Runs the rule until its forward ends; a rule whose forward already runs
    // here gets no second listener.
    QCoro::Task<> start(std::shared_ptr<ForwardModel> rule, Started started = {});
    // The rule's forward listens here.
    bool isRunning(const QString &ruleId) const;
    // Ends the rule's forward: its listener and every connection through it.
    // False when it was not running.
    bool stop(const QString &ruleId);
    // Ends every forward; runs still under way leave the list alone.
    void stopAll();

    const std::vector<std::unique_ptr<PortForward>> &list() const { return _forwards; }

signals:
    // A forward started listening, stopped or ended.
    void changed();

private:
    PortForward::ClientSource _client;
    int _epoch = 0;
    std::vector<std::unique_ptr<PortForward>> _forwards;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvex
