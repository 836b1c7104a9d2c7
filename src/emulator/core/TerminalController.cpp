#include "emulator/core/TerminalController.h"

#include "emulator/core/buffer/Buffer.h"
#include "emulator/core/buffer/BufferLine.h"

namespace tolvex::emu {

TerminalController::TerminalController() = default;

TerminalController::~TerminalController() = default;

std::optional<BufferRangeLine> TerminalController::selection() const {
    if (!_begin || !_end || !_begin->attached() || !_end->attached())
        return std::nullopt;
    return BufferRangeLine{_begin->offset(), _end->offset()};
}

std::optional<BufferRangeLine> TerminalController::selectionIn(const Buffer &buffer) const {
    auto range = selection();
    if (!range)
        return std::nullopt;
    const RingBase *ring = &buffer.lines();
    if (_begin->line()->owner() != ring || _end->line()->owner() != ring)
        return std::nullopt;
    return range;
}

void TerminalController::setSelection(std::unique_ptr<CellAnchor> begin, std::unique_ptr<CellAnchor> end,
                                      std::optional<SelectionMode> mode) {
    _begin = std::move(begin);
    _end = std::move(end);
    if (mode)
        _mode = *mode;
    notifyListeners();
}

void TerminalController::clearSelection() {
    _begin.reset();
    _end.reset();
    notifyListeners();
}

} // namespace tolvex::emu
