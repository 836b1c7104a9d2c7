#pragma once

#include <QString>

namespace tolvex {

// One port-forwarding rule of a host, as the record stores it.
struct PortForwardRule {
    QString type; // "0" local, anything else remote
    QString localIP;
    QString localPort;
    QString remoteHost;
    QString remotePort;
    QString id; // the stored rule's uuid: one forward of a rule per session
};

} // namespace tolvex
