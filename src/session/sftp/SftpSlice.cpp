#include "session/sftp/SftpSlice.h"

#include <libssh/libssh.h>

namespace tolvex {

QString sftpReason(sftp_session s) {
    switch (sftp_get_error(s)) {
    case SSH_FX_EOF:
        return QStringLiteral("end of file");
    case SSH_FX_NO_SUCH_FILE:
        return QStringLiteral("no such file");
    case SSH_FX_PERMISSION_DENIED:
        return QStringLiteral("permission denied");
    case SSH_FX_FAILURE:
        return QStringLiteral("the server reported a failure");
    case SSH_FX_BAD_MESSAGE:
        return QStringLiteral("bad message");
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST:
        return QStringLiteral("the connection is lost");
    case SSH_FX_OP_UNSUPPORTED:
        return QStringLiteral("the server does not support this");
    case SSH_FX_FILE_ALREADY_EXISTS:
        return QStringLiteral("the file exists");
    default: {
        const char *text = ssh_get_error(s->session);
        return text && *text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
    }
    }
}

} // namespace tolvex
