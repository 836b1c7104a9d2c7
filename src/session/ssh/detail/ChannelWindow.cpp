#include "session/ssh/detail/ChannelWindow.h"

namespace tolvex::detail {

int openWindowReadingStderr(ssh_channel ch, std::uint32_t window, ReadScratch &scratch) {
    return ssh_channel_read_timeout(ch, scratch.reserve(window), window, 1, 0);
}

} // namespace tolvex::detail
