#pragma once

#include <libssh/libssh.h>

#include <cstdint>
#include <vector>

namespace tolvex::detail {

// libssh 0.10 keeps a channel's receive window at 1,280,000 bytes, topped up
// only when it falls below half, and has no call to set it. It does grow the
// window to a read's size when a read asks for more than is buffered and
// open; a zero-wait read of stderr with a window-sized count does that without
// taking any of stdout. Returns the stderr bytes it took (in `scratch`), 0 for
// none, or SSH_ERROR. Worker thread only.
int openWindowReadingStderr(ssh_channel ch, std::uint32_t window, std::vector<char> &scratch);

} // namespace tolvex::detail
