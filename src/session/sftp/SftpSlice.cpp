#include "session/sftp/SftpSlice.h"

#include "session/ssh/SshTypes.h"
#include "session/ssh/detail/SshWorker.h"

#include <libssh/libssh.h>

#include <cstdlib>

namespace tolvex {

namespace {
QString knownStatusText(int code) {
    switch (code) {
    case SSH_FX_EOF: return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("permission denied");
    case SSH_FX_FAILURE: return QStringLiteral("the server reported a failure");
    case SSH_FX_BAD_MESSAGE: return QStringLiteral("bad message");
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("the connection is lost");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("the server does not support this");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("the file exists");
    default: return QString();
    }
}
} // namespace

QString sftpStatusText(int code, const QString &serverText) {
    const QString known = knownStatusText(code);
    if (!known.isEmpty()) {
        return known;
    }
    return serverText.isEmpty() ? QStringLiteral("unknown error") : serverText;
}

QString sftpReason(sftp_session s) {
    const QString known = knownStatusText(sftp_get_error(s));
    if (!known.isEmpty()) {
        return known;
    }
    const char *text = ssh_get_error(s->session);
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

OwnSftp::~OwnSftp() {
    // Still open only when the connection closed first: its channel is freed already.
    if (_own) {
        _own->channel = nullptr;
        sftp_free(_own);
    }
}

void forgetSftpFile(sftp_file file) {
    if (!file) {
        return;
    }
    ssh_string_free(file->handle);
    std::free(file->name);
    std::free(file);
}

void OwnSftp::open(sftp_session shared) {
    _shared = shared;
    _own = sftp_new(shared->session);
    if (!_own) {
        if (ssh_get_error_code(shared->session) == SSH_REQUEST_DENIED) {
            throw SshChannelRefused(QStringLiteral("the server refused another SFTP channel"));
        }
        throw SshError(QStringLiteral("the server refused another SFTP channel"));
    }
    if (SshWorker *worker = SshWorker::onThisThread()) {
        _channelId = worker->watchSessionChannel(_own->channel);
    }
    if (sftp_init(_own) != SSH_OK) {
        const QString why = sftpReason(_own);
        close(shared);
        throw SshError(QStringLiteral("SFTP failed to start: %1").arg(why));
    }
}

sftp_session OwnSftp::get(sftp_session shared) const {
    if (!_own || shared != _shared) {
        throw SshError(QStringLiteral("the SFTP session of this transfer has closed"));
    }
    return _own;
}

void OwnSftp::close(sftp_session shared) {
    if (_own && shared == _shared) {
        sftp_free(_own);
        if (SshWorker *worker = SshWorker::onThisThread(); worker && _channelId != 0) {
            worker->letGoSessionChannel(_channelId);
        }
    }
    _own = nullptr;
}

} // namespace tolvex
