#include "emulator/ui/TerminalScrollGestureHandler.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/input/MouseInput.h"
#include "emulator/core/input/TerminalKey.h"
#include "emulator/ui/RenderTerminal.h"

#include <QApplication>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace tolvex::emu {

void TerminalScrollGestureHandler::_syncBufferFlag() {
    const bool alt = _render.terminal().isUsingAltBuffer();
    if (alt == _altBuffer)
        return;
    _altBuffer = alt;
    // Each entry starts a fresh scroll: the first lines scrolled count from 0.
    _offset = 0;
    _lastLineOffset = 0;
}

bool TerminalScrollGestureHandler::wheel(QWheelEvent &event) {
    _syncBufferFlag();
    if (!_altBuffer)
        return false;
    _lastPointer = event.position();
    qreal dy = 0;
    if (!event.pixelDelta().isNull())
        dy = event.pixelDelta().y();
    else
        dy = event.angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * _render.lineHeight();
    // A wheel turned away from the user scrolls toward the top.
    scrollTo(_offset - dy);
    event.accept();
    return true;
}

void TerminalScrollGestureHandler::scrollTo(qreal offset) {
    _syncBufferFlag();
    _offset = offset;
    const qreal lineHeight = _render.lineHeight();
    if (lineHeight <= 0)
        return;
    const int n = int(std::trunc(_offset / lineHeight));
    const int delta = n - _lastLineOffset;
    _lastLineOffset = n;
    for (int i = 0; i < std::abs(delta); ++i)
        _sendScrollEvent(delta < 0);
}

void TerminalScrollGestureHandler::_sendScrollEvent(bool up) {
    Terminal &terminal = _render.terminal();
    const CellOffset cell = _render.getCellOffset(_lastPointer);
    if (!terminal.mouseInput(up ? TerminalMouseButton::wheelUp : TerminalMouseButton::wheelDown,
                             TerminalMouseButtonState::down, cell))
        terminal.keyInput(up ? TerminalKey::arrowUp : TerminalKey::arrowDown);
}

} // namespace tolvex::emu
