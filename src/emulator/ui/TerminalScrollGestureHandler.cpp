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

namespace {

// Modes that report the wheel (click-only reports presses of real buttons only).
bool reportsWheel(MouseMode mode) {
    return mode == MouseMode::upDownScroll || mode == MouseMode::upDownScrollDrag ||
           mode == MouseMode::upDownScrollMove;
}

} // namespace

bool TerminalScrollGestureHandler::wheel(QWheelEvent &event) {
    _syncBufferFlag();
    // In the alternate buffer a program that takes wheel reports gets one per
    // notch, as from xterm; Shift keeps the wheel local. The main buffer's
    // wheel always scrolls its scroll-back.
    if (_altBuffer && reportsWheel(_render.terminal().mouseMode()) &&
        !event.modifiers().testFlag(Qt::ShiftModifier)) {
        _lastPointer = event.position();
        _wheelReport(event.angleDelta().y());
        event.accept();
        return true;
    }
    _wheelAngle = 0;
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

void TerminalScrollGestureHandler::_wheelReport(int angle) {
    // A notch is 120 eighths of a degree; high-resolution wheels send parts of one.
    constexpr int kNotch = 120;
    if ((angle > 0 && _wheelAngle < 0) || (angle < 0 && _wheelAngle > 0))
        _wheelAngle = 0; // turned back: the part of a notch left over is dropped
    _wheelAngle += angle;
    Terminal &terminal = _render.terminal();
    const CellOffset cell = _render.getCellOffset(_lastPointer);
    for (; _wheelAngle >= kNotch; _wheelAngle -= kNotch)
        terminal.mouseInput(TerminalMouseButton::wheelUp, TerminalMouseButtonState::down, cell);
    for (; _wheelAngle <= -kNotch; _wheelAngle += kNotch)
        terminal.mouseInput(TerminalMouseButton::wheelDown, TerminalMouseButtonState::down, cell);
}

void TerminalScrollGestureHandler::_sendScrollEvent(bool up) {
    // Wheel reports went out per notch above; here the program takes no wheel
    // reports (or Shift is held), so a pager or editor moves by lines.
    _render.terminal().keyInput(up ? TerminalKey::arrowUp : TerminalKey::arrowDown);
}

} // namespace tolvex::emu
