#pragma once

#include "emulator/core/buffer/CellOffset.h"

#include <string>

namespace tolvex::emu {

class BufferLine;

// A column attached to a buffer line; its row follows the line as the content
// scrolls and reflows. Owned by whoever created it; destroying it disposes it.
// When its line leaves the ring it reports detached.
class CellAnchor {
public:
    CellAnchor(const CellAnchor &) = delete;
    CellAnchor &operator=(const CellAnchor &) = delete;
    ~CellAnchor() { dispose(); }

    int x = 0;

    bool attached() const;
    // Only meaningful while attached.
    int y() const;
    CellOffset offset() const { return {x, y()}; }
    BufferLine *line() const { return _line; }

    void dispose();
    void reparent(BufferLine *line, int x);
    std::string toString() const;

private:
    friend class BufferLine;
    CellAnchor(BufferLine *line, int x);

    BufferLine *_line = nullptr;
};

} // namespace tolvex::emu
