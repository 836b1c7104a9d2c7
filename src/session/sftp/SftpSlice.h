#pragma once

#include <libssh/sftp.h>

#include <QString>

#include <chrono>
#include <cstdint>

namespace tolvex {

// How much one step of a transfer may do on the connection's worker before it
// hands the worker back to the shell: the first limit reached ends the step.
struct SliceBudget {
    std::int64_t bytes = 4 * 1024 * 1024;
    std::chrono::milliseconds time{12};
};

// What a step did.
struct SliceResult {
    std::int64_t position = 0; // bytes done in the run so far, resumed offset included
    bool atEnd = false;
};

// The reason of the last failed SFTP call, from the server's status or the transport.
QString sftpReason(sftp_session s);

} // namespace tolvex
