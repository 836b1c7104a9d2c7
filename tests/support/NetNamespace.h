#pragma once

#include <QString>

namespace tolvex::test {

// A network namespace of its own, joined to ours by one veth pair and by
// nothing else: a server listening on the namespace's loopback is reachable
// only by programs running inside it. Made by `ip netns`, so root only;
// deleted (with its veth pair) on destruction.
class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace &) = delete;
    NetNamespace &operator=(const NetNamespace &) = delete;

    // False with the reason when this machine or user cannot have one.
    static bool possible(QString *why);
    bool create(QString *error);

    const QString &name() const { return _name; }
    // The namespace's end of the veth pair, reachable from our namespace.
    const QString &innerAddress() const { return _inner; }
    const QString &outerAddress() const { return _outer; }

private:
    QString _name, _outerLink, _innerLink, _inner, _outer;
    bool _made = false;
};

} // namespace tolvex::test
