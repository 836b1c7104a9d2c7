#include "view/common/widget/PromptPresence.h"

namespace tolvex {

Rx<int> &PromptPresence::_count() {
    static Rx<int> count{0};
    return count;
}

const Rx<int> &PromptPresence::openCount() { return _count(); }

PromptPresence::Hold::Hold() { _count().set(_count().value() + 1); }

PromptPresence::Hold::~Hold() { _count().set(_count().value() - 1); }

} // namespace tolvex
