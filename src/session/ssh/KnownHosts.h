#pragma once

#include "session/ssh/SshTypes.h"

#include <QString>

namespace tolvex {

// Our own known-hosts file, in the OpenSSH line format ("[addr]:port type
// base64"), so the SSH library can also prefer the stored key's algorithm.
class KnownHosts {
public:
    explicit KnownHosts(QString path) : _path(std::move(path)) {}

    // The name a host key is stored under: "addr" on port 22, else "[addr]:port".
    static QString hostName(const QString &host, int port);

    // Known when an entry for the host holds exactly this key, Changed when the
    // host has entries but none matches, Unknown when it has none.
    HostKeyStatus check(const QString &host, int port, const SshHostKey &key,
                        QString *storedFingerprint = nullptr) const;

    // Stores the key as the only key of the host (a changed key replaces the old).
    void store(const QString &host, int port, const SshHostKey &key) const;

    const QString &path() const { return _path; }

private:
    QString _path;
};

} // namespace tolvex
