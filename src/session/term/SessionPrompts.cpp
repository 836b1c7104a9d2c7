#include "session/term/SessionPrompts.h"

namespace tolvex {

SessionPrompts &SessionPrompts::instance() {
    static SessionPrompts prompts;
    return prompts;
}

} // namespace tolvex
