#include "support/NetNamespace.h"

#include <QProcess>
#include <QStringList>

#include <atomic>
#include <unistd.h>

namespace tolvex::test {

namespace {
bool ip(const QStringList &args, QString *output = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(30000)) {
        if (output) {
            *output = QStringLiteral("ip %1: did not finish").arg(args.join(' '));
        }
        return false;
    }
    if (output) {
        *output = QStringLiteral("ip %1: %2").arg(args.join(' '), QString::fromUtf8(p.readAll()));
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::atomic<int> g_made{0};
} // namespace

NetNamespace::NetNamespace() {
    // Names and a /30 of 10.213.0.0/16 from the process id, so parallel test
    // processes do not meet; link names stay within the kernel's 15 characters.
    const int n = g_made++;
    const int pid = static_cast<int>(::getpid());
    const int slot = (pid * 4 + n) % 16384;
    _name = QStringLiteral("tolvex-%1-%2").arg(pid).arg(n);
    _outerLink = QStringLiteral("tvo%1").arg(slot);
    _innerLink = QStringLiteral("tvi%1").arg(slot);
    const int third = slot / 64, fourth = (slot % 64) * 4;
    _outer = QStringLiteral("10.213.%1.%2").arg(third).arg(fourth + 1);
    _inner = QStringLiteral("10.213.%1.%2").arg(third).arg(fourth + 2);
}

NetNamespace::~NetNamespace() {
    if (_made) {
        ip({QStringLiteral("netns"), QStringLiteral("delete"), _name});
    }
    ip({QStringLiteral("link"), QStringLiteral("delete"), _outerLink}); // gone with the namespace, normally
}

bool NetNamespace::possible(QString *why) {
    if (::geteuid() != 0) {
        if (why) {
            *why = QStringLiteral("a network namespace needs root");
        }
        return false;
    }
    if (!ip({QStringLiteral("-V")}, why)) {
        return false;
    }
    return true;
}

bool NetNamespace::create(QString *error) {
    const QString prefix = QStringLiteral("/30");
    const QStringList in{QStringLiteral("netns"), QStringLiteral("exec"), _name, QStringLiteral("ip")};
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), _name}, error)) {
        return false;
    }
    _made = true;
    return ip({QStringLiteral("link"), QStringLiteral("add"), _outerLink, QStringLiteral("type"),
               QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), _innerLink},
              error) &&
           ip({QStringLiteral("link"), QStringLiteral("set"), _innerLink, QStringLiteral("netns"), _name}, error) &&
           ip({QStringLiteral("addr"), QStringLiteral("add"), _outer + prefix, QStringLiteral("dev"), _outerLink},
              error) &&
           ip({QStringLiteral("link"), QStringLiteral("set"), _outerLink, QStringLiteral("up")}, error) &&
           ip(in + QStringList{QStringLiteral("addr"), QStringLiteral("add"), _inner + prefix, QStringLiteral("dev"),
                               _innerLink},
              error) &&
           ip(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), _innerLink, QStringLiteral("up")},
              error) &&
           ip(in + QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                               QStringLiteral("up")},
              error);
}

} // namespace tolvex::test
