#include "session/sftp/SftpFileOps.h"

#include "session/ssh/SftpChannel.h"
#include "session/ssh/SshTypes.h"

namespace tolvex {

namespace {

[[noreturn]] void fail(sftp_session s, const char *what, const QByteArray &path) {
    const int code = sftp_get_error(s);
    QString reason = SftpFileOps::statusText(code);
    if (code == SSH_FX_OK) {
        reason = QString::fromUtf8(ssh_get_error(s->session));
    }
    throw SshError(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), QString::fromUtf8(path), reason));
}

std::optional<std::uint32_t> permissionsOf(const sftp_attributes a) {
    if (!(a->flags & SSH_FILEXFER_ATTR_PERMISSIONS)) {
        return std::nullopt;
    }
    return a->permissions;
}

} // namespace

QString SftpFileOps::statusText(int code) {
    switch (code) {
    case SSH_FX_OK: return QStringLiteral("ok");
    case SSH_FX_EOF: return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case SSH_FX_NO_CONNECTION: return QStringLiteral("no connection");
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("connection lost");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("operation not supported");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("file already exists");
    default:
        // OpenSSH answers SSH_FX_FAILURE for a folder that is not empty, a
        // name that exists, and whatever else the file system refused.
        return QStringLiteral("the server refused it (status %1)").arg(code);
    }
}

OneShot<std::vector<RemoteEntry>> SftpFileOps::list(SftpChannel &sftp, const QByteArray &folder) {
    return sftp.run([folder](sftp_session s) {
        sftp_dir dir = sftp_opendir(s, folder.constData());
        if (!dir) {
            fail(s, "cannot list", folder);
        }
        std::vector<RemoteEntry> out;
        while (sftp_attributes a = sftp_readdir(s, dir)) {
            RemoteEntry e;
            e.name = QByteArray(a->name ? a->name : "");
            e.isDirectory = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            if (a->flags & SSH_FILEXFER_ATTR_SIZE) {
                e.size = static_cast<std::int64_t>(a->size);
            }
            if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME) {
                e.modifiedSecs = static_cast<std::int64_t>(a->mtime);
            }
            e.permissions = permissionsOf(a);
            sftp_attributes_free(a);
            out.push_back(std::move(e));
        }
        const bool complete = sftp_dir_eof(dir);
        sftp_closedir(dir);
        if (!complete) {
            fail(s, "cannot list", folder);
        }
        return out;
    });
}

OneShot<> SftpFileOps::makeDir(SftpChannel &sftp, const QByteArray &path) {
    return sftp.run([path](sftp_session s) {
        if (sftp_mkdir(s, path.constData(), 0755) != SSH_OK) {
            fail(s, "cannot make the folder", path);
        }
    });
}

OneShot<> SftpFileOps::rename(SftpChannel &sftp, const QByteArray &from, const QByteArray &to) {
    return sftp.run([from, to](sftp_session s) {
        if (sftp_rename(s, from.constData(), to.constData()) != SSH_OK) {
            fail(s, "cannot rename", from);
        }
    });
}

OneShot<> SftpFileOps::removeDir(SftpChannel &sftp, const QByteArray &path) {
    return sftp.run([path](sftp_session s) {
        if (sftp_rmdir(s, path.constData()) != SSH_OK) {
            fail(s, "cannot remove the folder", path);
        }
    });
}

OneShot<> SftpFileOps::removeFile(SftpChannel &sftp, const QByteArray &path) {
    return sftp.run([path](sftp_session s) {
        if (sftp_unlink(s, path.constData()) != SSH_OK) {
            fail(s, "cannot remove", path);
        }
    });
}

OneShot<std::optional<std::uint32_t>> SftpFileOps::mode(SftpChannel &sftp, const QByteArray &path) {
    return sftp.run([path](sftp_session s) {
        sftp_attributes a = sftp_stat(s, path.constData());
        if (!a) {
            fail(s, "cannot read the attributes of", path);
        }
        const auto m = permissionsOf(a);
        sftp_attributes_free(a);
        return m;
    });
}

OneShot<> SftpFileOps::chmod(SftpChannel &sftp, const QByteArray &path, std::uint32_t mode) {
    return sftp.run([path, mode](sftp_session s) {
        if (sftp_chmod(s, path.constData(), static_cast<mode_t>(mode)) != SSH_OK) {
            fail(s, "cannot change the mode of", path);
        }
    });
}

OneShot<RemoteStat> SftpFileOps::stat(SftpChannel &sftp, const QByteArray &path) {
    return sftp.run([path](sftp_session s) {
        RemoteStat out;
        sftp_attributes l = sftp_lstat(s, path.constData());
        if (!l) {
            if (sftp_get_error(s) == SSH_FX_NO_SUCH_FILE) {
                return out;
            }
            fail(s, "cannot read the attributes of", path);
        }
        out.isLink = l->type == SSH_FILEXFER_TYPE_SYMLINK;
        sftp_attributes_free(l);
        sftp_attributes a = sftp_stat(s, path.constData());
        if (!a) {
            if (sftp_get_error(s) == SSH_FX_NO_SUCH_FILE) {
                return out; // a dangling link: writing creates its target
            }
            fail(s, "cannot read the attributes of", path);
        }
        out.exists = true;
        out.isRegular = a->type == SSH_FILEXFER_TYPE_REGULAR;
        if (a->flags & SSH_FILEXFER_ATTR_SIZE) {
            out.size = static_cast<std::int64_t>(a->size);
        }
        out.permissions = permissionsOf(a);
        if (a->flags & SSH_FILEXFER_ATTR_UIDGID) {
            out.uid = a->uid;
            out.gid = a->gid;
        }
        sftp_attributes_free(a);
        return out;
    });
}

} // namespace tolvex
