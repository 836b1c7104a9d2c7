#include "session/ssh/detail/ChannelWindow.h"

namespace tolvex::detail {

int openWindowReadingStderr(ssh_channel ch, std::uint32_t window, std::vector<char> &scratch) {
    if (scratch.size() < window) {
        scratch.resize(window);
    }
    return ssh_channel_read_timeout(ch, scratch.data(), window, 1, 0);
}

} // namespace tolvex::detail
