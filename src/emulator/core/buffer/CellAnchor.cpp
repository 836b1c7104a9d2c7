#include "emulator/core/buffer/CellAnchor.h"

#include "emulator/core/buffer/BufferLine.h"

#include <algorithm>

namespace tolvex::emu {

CellAnchor::CellAnchor(BufferLine *line, int x) : x(x), _line(line) {}

bool CellAnchor::attached() const { return _line != nullptr && _line->isAttached(); }

int CellAnchor::y() const { return attached() ? _line->index() : -1; }

void CellAnchor::dispose() {
    if (!_line)
        return;
    auto &list = _line->_anchors;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    _line = nullptr;
}

void CellAnchor::reparent(BufferLine *line, int newX) {
    if (line != _line) {
        dispose();
        if (line)
            line->_anchors.push_back(this);
        _line = line;
    }
    x = newX;
}

std::string CellAnchor::toString() const {
    if (!attached())
        return "CellAnchor(" + std::to_string(x) + ", detached)";
    return "CellAnchor(" + std::to_string(x) + ", " + std::to_string(y()) + ")";
}

} // namespace tolvex::emu
