#pragma once

#include <QPointF>

class QWheelEvent;

namespace tolvex::emu {

class RenderTerminal;

// The alternate buffer has no scroll-back: there, scrolling becomes one wheel
// report per whole line scrolled, or an arrow key when the remote program
// does not take wheel reports.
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

    RenderTerminal &_render;
    bool _altBuffer = false;
    qreal _offset = 0;
    int _lastLineOffset = 0;
    QPointF _lastPointer;
};

} // namespace tolvex::emu
