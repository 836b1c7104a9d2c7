#pragma once

#include <fcntl.h>

// What the SSH worker's sources share.
namespace tolvex::detail::worker {

// One read from a channel or a local socket.
inline constexpr int kChunk = 64 * 1024;
// Reads that bring a channel nothing while the socket has bytes: enough for
// the largest packet to arrive 4 KiB at a time.
inline constexpr int kEmptyReads = 16;

inline void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

} // namespace tolvex::detail::worker
