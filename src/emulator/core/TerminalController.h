#pragma once

#include "emulator/base/Observable.h"
#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellAnchor.h"

#include <memory>
#include <optional>

namespace tolvex::emu {

class Buffer;

// A selection runs from its begin to its end through the lines between.
enum class SelectionMode { line };

// Pointer input forwarded to the terminal as mouse reports.
enum class PointerInput { tap };

// Holds the selection of one terminal view. A session keeps one per session,
// so its selection survives switching between sessions. Listeners hear every
// change of the selection, synchronously.
class TerminalController : public Observable {
public:
    TerminalController();
    ~TerminalController();
    TerminalController(const TerminalController &) = delete;
    TerminalController &operator=(const TerminalController &) = delete;

    // The range between the two anchors, or none when there is no selection
    // or an anchor's line has left the ring.
    std::optional<BufferRangeLine> selection() const;
    // The same, and none unless the anchors lie in this buffer (a selection
    // made in the main buffer means nothing in the alternate one).
    std::optional<BufferRangeLine> selectionIn(const Buffer &buffer) const;
    SelectionMode selectionMode() const { return _mode; }
    const CellAnchor *selectionBegin() const { return _begin.get(); }
    const CellAnchor *selectionEnd() const { return _end.get(); }

    // Takes the anchors; the old ones are disposed of.
    void setSelection(std::unique_ptr<CellAnchor> begin, std::unique_ptr<CellAnchor> end,
                      std::optional<SelectionMode> mode = std::nullopt);
    void clearSelection();

    bool shouldSendPointerInput(PointerInput input) const { return input == PointerInput::tap; }

    // Expires when the controller is destroyed: a view that does not own its
    // controller checks it before touching it.
    std::weak_ptr<const void> lifetime() const { return _lifetime; }

private:
    std::unique_ptr<CellAnchor> _begin;
    std::unique_ptr<CellAnchor> _end;
    SelectionMode _mode = SelectionMode::line;
    std::shared_ptr<const void> _lifetime = std::make_shared<int>(0);
};

} // namespace tolvex::emu
