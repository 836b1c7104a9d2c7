#pragma once

#include "emulator/core/buffer/BufferLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tolvex::emu {

// Re-wraps lines at a new width: each logical line (a line and the wrapped
// lines after it) is poured into lines of the new width, keeping wide
// characters whole and moving cell anchors with their cells. Returns lines of
// exactly newWidth cells. Lines of the input that are not re-used go to discard.
// With keepLast, logical lines are re-wrapped from the newest back and the work
// stops once keepLast lines are made: older ones would not be kept. Inside a
// logical line too, only its newest lines are held, so the result has at most
// keepLast lines and a long line poured into a narrow width stays cheap.
// The columns of the anchors in `marks` (the cursor) count as text: a mark
// past the end of its line's text keeps its offset in the logical line, so it
// stays where the remote side will write next.
class Reflow {
public:
    using Ptr = std::unique_ptr<BufferLine>;
    using NewLine = std::function<Ptr(int width)>;
    using Discard = std::function<void(Ptr)>;

    static std::vector<Ptr> reflow(std::vector<Ptr> lines, int oldWidth, int newWidth, const NewLine &newLine,
                                   const Discard &discard, std::size_t keepLast = SIZE_MAX,
                                   const std::vector<const CellAnchor *> &marks = {});
};

} // namespace tolvex::emu
