#pragma once

#include "session/ssh/detail/ChannelFlow.h"

#include <memory>

namespace tolvex::detail {

// What opening a channel gives back to the UI side: its id and flow counters.
struct OpenedChannel {
    int id = 0;
    std::shared_ptr<ChannelFlow> flow;
};

} // namespace tolvex::detail
