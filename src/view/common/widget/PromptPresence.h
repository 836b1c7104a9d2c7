#pragma once

#include "core/common/reactive/Observable.h"

namespace tolvex {

// How many connection prompts (host key, keyboard-interactive) are open now.
// A dialog that may wait, such as the new-features one, stays away while any
// is, so that it never stands between the user and a connection's question.
class PromptPresence {
public:
    static const Rx<int> &openCount();

    // Counts one prompt for as long as it lives.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    };

private:
    static Rx<int> &_count();
};

} // namespace tolvex
