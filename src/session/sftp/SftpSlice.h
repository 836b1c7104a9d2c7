#pragma once

#include "session/sftp/SliceBudget.h"

#include <libssh/sftp.h>

#include <QString>

#include <chrono>
#include <cstdint>

namespace tolvex {

// What a step did.
struct SliceResult {
    std::int64_t position = 0; // bytes done in the run so far, resumed offset included
    bool atEnd = false;
    // Everything there so far is done and more is still coming (a file read
    // or written while it grows): the next step waits for it.
    bool starved = false;
};

// An SFTP session of one transfer's own, on the connection of the session's
// shared one. libssh reads the next packet before it looks for an answer
// already queued, so an answer taken off the channel by another call on the
// same session leaves its owner waiting for a packet that never comes;
// pipelined reads therefore never share a session. Worker thread only.
class OwnSftp {
public:
    OwnSftp() = default;
    ~OwnSftp();
    OwnSftp(const OwnSftp &) = delete;
    OwnSftp &operator=(const OwnSftp &) = delete;

    // Opens it beside `shared`; throws when the server refuses.
    void open(sftp_session shared);
    // The own session while `shared` is still the connection's one; throws after it closed.
    sftp_session get(sftp_session shared) const;
    // Frees it; after the connection closed its channel is gone with it and nothing is touched.
    void close(sftp_session shared);
    // The channel's id for ClientCore::settle once opened (0 before): its place
    // is free again when the server has confirmed the close.
    int channelId() const { return _channelId; }

private:
    sftp_session _shared = nullptr;
    sftp_session _own = nullptr;
    int _channelId = 0;
};

// Frees what libssh allocated for a handle whose connection is gone, without
// touching the connection (its channel went with it).
void forgetSftpFile(sftp_file file);

// The text of an SFTP status code; the server's own text for a code without one of ours.
QString sftpStatusText(int code, const QString &serverText);
// The reason of the last failed SFTP call, from the server's status or the transport.
QString sftpReason(sftp_session s);

} // namespace tolvex
