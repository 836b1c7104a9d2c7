#include "session/probes/ProbeShell.h"

#include "core/common/util/Task.h"
#include "session/ssh/SshClient.h"

#include <QRandomGenerator>

namespace tolvex {

namespace {

class ChannelLink : public ProbeLink {
public:
    ChannelLink(std::unique_ptr<SshChannel> channel, std::shared_ptr<ChannelBudget> budget)
        : _channel(std::move(channel)), _budget(std::move(budget)) {
        connect(_channel.get(), &SshChannel::data, this, &ProbeLink::data);
        connect(_channel.get(), &SshChannel::closed, this, &ProbeLink::closed);
        connect(_budget.get(), &ChannelBudget::wanted, this, &ProbeLink::othersWaiting);
        // What the shell writes to its error output is not read (scripts print
        // theirs there); the shell sends it nowhere in the first place.
        _channel->start();
    }
    void write(const QByteArray &bytes) override { _channel->write(bytes); }
    void close() override { _channel->close(); }
    bool othersWait() const override { return _budget->waiting() > 0 && !_budget->canOpen(); }

private:
    std::unique_ptr<SshChannel> _channel;
    std::shared_ptr<ChannelBudget> _budget;
};

QCoro::Task<std::unique_ptr<ProbeLink>> openOverSsh(std::weak_ptr<SshClient> weak) {
    std::shared_ptr<SshClient> client = weak.lock();
    if (!client) {
        throw SshError(QStringLiteral("the session has no SSH connection"));
    }
    auto opening = client->openExec(ProbeScripts::shellCommand());
    std::unique_ptr<SshChannel> channel = co_await opening;
    co_return std::make_unique<ChannelLink>(std::move(channel), client->budget());
}

// Numbers shells across sessions: a window begun in one never ends in another.
int nextShellNumber() {
    static int last = 0;
    return ++last;
}

// 128 random bits as hexadecimal digits, new for every shell.
QByteArray freshToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
}

} // namespace

ProbeShell::ProbeShell(Opener open, QObject *parent) : QObject(parent), _open(std::move(open)) {}

ProbeShell::~ProbeShell() {
    *_alive = false;
    close();
}

ProbeShell::Opener ProbeShell::overSsh(std::weak_ptr<SshClient> client) {
    return [client]() { return openOverSsh(client); };
}

int ProbeShell::send(ProbeScripts::Step step, OneShot<QByteArray> answer) {
    if (!_link && !_opening) {
        _opening = true;
        _shell = nextShellNumber();
        startDetached(open(_shell));
    }
    Request r{++_sequence, step, std::move(answer)};
    if (_link) {
        writeRequest(r);
        _sent.push_back(std::move(r));
    } else {
        _waiting.push_back(std::move(r));
    }
    return _shell;
}

bool ProbeShell::runs(int shell) const { return shell == _shell && (_link || _opening); }

void ProbeShell::close() {
    if (_link || _opening) {
        end(QStringLiteral("the probe shell was closed"));
    }
}

QCoro::Task<> ProbeShell::open(int shell) {
    auto alive = _alive;
    std::unique_ptr<ProbeLink> link;
    std::exception_ptr error;
    try {
        auto opening = _open();
        link = co_await opening;
    } catch (...) {
        error = std::current_exception();
    }
    // Closed (or gone) meanwhile: the link closes with its last owner here.
    if (!*alive || shell != _shell || !_opening) {
        co_return;
    }
    _opening = false;
    if (error) {
        failAll(error);
        co_return;
    }
    attach(std::move(link));
}

void ProbeShell::attach(std::unique_ptr<ProbeLink> link) {
    _link = std::move(link);
    const QByteArray token = freshToken();
    _frames.emplace(token);
    connect(_link.get(), &ProbeLink::data, this, &ProbeShell::onData);
    connect(_link.get(), &ProbeLink::closed, this, &ProbeShell::onClosed);
    connect(_link.get(), &ProbeLink::othersWaiting, this, &ProbeShell::giveWayIfWanted);
    _link->write(token + '\n');
    while (!_waiting.empty()) {
        writeRequest(_waiting.front());
        _sent.push_back(std::move(_waiting.front()));
        _waiting.pop_front();
    }
}

void ProbeShell::writeRequest(const Request &r) {
    _link->write(QByteArray::number(r.sequence) + ' ' + ProbeScripts::request(r.step) + '\n');
}

void ProbeShell::onData(const QByteArray &bytes) {
    for (ProbeFrames::Frame &f : _frames->feed(bytes)) {
        if (_sent.empty() || _sent.front().sequence != f.sequence) {
            end(QStringLiteral("the probe shell answered out of turn"));
            return;
        }
        _sent.front().answer.complete(std::move(f.body));
        _sent.pop_front();
    }
    if (_frames->failed()) {
        end(QStringLiteral("the probe shell's output is no answer"));
        return;
    }
    giveWayIfWanted();
}

void ProbeShell::giveWayIfWanted() {
    if (_link && _sent.empty() && _link->othersWait()) {
        end(QStringLiteral("the probe shell gave its channel to a command"));
    }
}

void ProbeShell::onClosed() { end(QStringLiteral("the probe shell ended")); }

void ProbeShell::end(const QString &why) {
    if (_link) {
        disconnect(_link.get(), nullptr, this, nullptr);
        _link->close();
        // Possibly inside its own signal: it goes once that returns.
        _link.release()->deleteLater();
    }
    _opening = false;
    _frames.reset();
    _shell = nextShellNumber(); // an open still under way is for a shell that no longer runs
    failAll(std::make_exception_ptr(SshError(why)));
}

void ProbeShell::failAll(std::exception_ptr error) {
    std::deque<Request> failed = std::exchange(_sent, {});
    for (Request &r : _waiting) {
        failed.push_back(std::move(r));
    }
    _waiting.clear();
    for (Request &r : failed) {
        r.answer.fail(error);
    }
}

} // namespace tolvex
