#pragma once

#include <QPointF>

class QWheelEvent;

namespace tolvex::emu {

class RenderTerminal;

// The alternate buffer has no scroll-back: there a remote program that takes
// wheel reports gets one per wheel notch, and otherwise scrolling becomes one
// arrow key per whole line scrolled.
class TerminalScrollGestureHandler {
public:
    explicit TerminalScrollGestureHandler(RenderTerminal &render) : _render(render) {}

    // Handles the event while the terminal is in its alternate buffer; false otherwise.
    bool wheel(QWheelEvent &event);
    // Every press stores the pointer position: wheel reports name its cell.
    void pointerPressed(QPointF position) { _lastPointer = position; }
    // Scrolls an unbounded offset (pixels, positive toward the bottom) to `offset`.
    void scrollTo(qreal offset);

private:
    void _syncBufferFlag();
    void _sendScrollEvent(bool up);
    void _wheelReport(int angle);

    RenderTerminal &_render;
    bool _altBuffer = false;
    qreal _offset = 0;
    int _lastLineOffset = 0;
    int _wheelAngle = 0; // of the notch being turned, for wheel reports
    QPointF _lastPointer;
};

} // namespace tolvex::emu
