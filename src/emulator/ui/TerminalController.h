#pragma once

#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellAnchor.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tolvex::emu {

class Buffer;

// A selection runs from its begin to its end through the lines between.
enum class SelectionMode { line };

// Pointer input forwarded to the terminal as mouse reports.
enum class PointerInput { tap };

// Holds the selection of one terminal view. A session keeps one per session,
// so its selection survives switching between sessions.
class TerminalController : public QObject {
    Q_OBJECT
public:
    explicit TerminalController(QObject *parent = nullptr);
    ~TerminalController() override;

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

signals:
    void changed();

private:
    std::unique_ptr<CellAnchor> _begin;
    std::unique_ptr<CellAnchor> _end;
    SelectionMode _mode = SelectionMode::line;
};

} // namespace tolvex::emu
