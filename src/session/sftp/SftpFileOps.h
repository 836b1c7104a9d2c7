#pragma once

#include "core/common/util/OneShot.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tolvex {

class SftpChannel;

// One entry of a remote folder as the server listed it.
struct RemoteEntry {
    QByteArray name; // the server's bytes
    bool isDirectory = false;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modifiedSecs;
    std::optional<std::uint32_t> permissions; // the whole POSIX mode, type bits included
};

// What a path is on the server; `exists` false when the server knows no such
// path (any other refusal is an error).
struct RemoteStat {
    bool exists = false;
    bool isLink = false; // the path itself is a symbolic link; the rest is of its target
    bool isRegular = false;
    std::int64_t size = 0;
    std::optional<std::uint32_t> permissions; // the whole POSIX mode
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
};

// The file manager's operations on remote entries. Each is one SFTP request
// (never a shell command, so no name can be read as an option), runs on the
// connection's worker through the channel and answers on the calling thread;
// a refused request fails with an SshError naming the path and the reason.
// Paths are the server's bytes.
class SftpFileOps {
public:
    static OneShot<std::vector<RemoteEntry>> list(SftpChannel &sftp, const QByteArray &folder);
    static OneShot<> makeDir(SftpChannel &sftp, const QByteArray &path);
    static OneShot<> rename(SftpChannel &sftp, const QByteArray &from, const QByteArray &to);
    static OneShot<> removeDir(SftpChannel &sftp, const QByteArray &path);
    static OneShot<> removeFile(SftpChannel &sftp, const QByteArray &path);
    // The mode of the path (links followed); none when the server sends no
    // permissions.
    static OneShot<std::optional<std::uint32_t>> mode(SftpChannel &sftp, const QByteArray &path);
    static OneShot<> chmod(SftpChannel &sftp, const QByteArray &path, std::uint32_t mode);
    static OneShot<RemoteStat> stat(SftpChannel &sftp, const QByteArray &path);

    // The text of an SFTP status code ("no such file", ...).
    static QString statusText(int code);
};

} // namespace tolvex
