#include "emulator/ui/TerminalGestureHandler.h"

#include "emulator/core/input/MouseInput.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/TerminalView.h"

#include <QApplication>

#include <cmath>
#include <utility>

namespace tolvex::emu {

TerminalGestureHandler::TerminalGestureHandler(TerminalView &view) : QObject(&view), _view(view) {
    _longPressTimer.setSingleShot(true);
    _longPressTimer.setInterval(_timings.longPressInterval());
    connect(&_longPressTimer, &QTimer::timeout, this, &TerminalGestureHandler::_onLongPressStart);
}

void TerminalGestureHandler::setTimings(const TerminalTimings &timings) {
    _timings = timings;
    _longPressTimer.setInterval(_timings.longPressInterval());
}

bool TerminalGestureHandler::_shouldSendTapEvent() const {
    const TerminalController *c = _view.controller();
    return !_view.isReadOnly() && c && c->shouldSendPointerInput(PointerInput::tap);
}

void TerminalGestureHandler::press(QPointF position, Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        _onTapDown(position);
        if (_isDoubleTap(position)) {
            _onDoubleTapDown(position);
            _lastReleasePosition.reset();
            _inDoubleTap = true;
        }
        _leftDown = true;
        _pressPosition = position;
        _longPressActive = false;
        _dragging = false;
        if (!_inDoubleTap)
            _longPressTimer.start();
        return;
    }
    if (button == Qt::MiddleButton) {
        // A remote program that asked for mouse reports gets the middle
        // button; otherwise its release pastes (X11 convention).
        _middleReported =
            _shouldSendTapEvent() &&
            _view.renderTerminal().mouseEvent(TerminalMouseButton::middle, TerminalMouseButtonState::down, position);
        return;
    }
    if (button == Qt::RightButton) {
        bool reported = false;
        if (_shouldSendTapEvent())
            reported =
                _view.renderTerminal().mouseEvent(TerminalMouseButton::right, TerminalMouseButtonState::down, position);
        if (!reported)
            _view.handleSecondaryTapDown(position);
    }
}

void TerminalGestureHandler::move(QPointF position, Qt::MouseButtons buttons) {
    if (!_leftDown || !(buttons & Qt::LeftButton))
        return;
    if (_longPressActive) {
        // Moving a long press selects from the word at its start to the word under the pointer.
        _view.renderTerminal().selectWord(*_longPressStart, position);
        return;
    }
    if (!_dragging) {
        if ((position - _pressPosition).manhattanLength() < QApplication::startDragDistance())
            return;
        _longPressTimer.stop();
        _dragging = true;
        _onDragStart(_pressPosition);
    }
    _onDragUpdate(position);
}

void TerminalGestureHandler::release(QPointF position, Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        _longPressTimer.stop();
        const bool wasDrag = _dragging;
        const bool wasLongPress = _longPressActive;
        _leftDown = false;
        _dragging = false;
        _longPressActive = false;
        // A remote program that asked for releases gets the one that ends its press.
        if (_shouldSendTapEvent())
            _view.renderTerminal().mouseEvent(TerminalMouseButton::left, TerminalMouseButtonState::up, position);
        if (wasDrag) {
            _onDragEnd();
        } else if (wasLongPress) {
            _view.finishSelection(false);
        } else if (_inDoubleTap) {
            // The word the double tap selected, as a finished drag would.
            _view.finishSelection(true);
        } else {
            _view.handleTapUp(position);
            _lastReleasePosition = position;
            _lastReleaseMs = _timings.nowMs();
        }
        _inDoubleTap = false;
        return;
    }
    if (button == Qt::MiddleButton) {
        const bool reported = std::exchange(_middleReported, false);
        if (reported) {
            if (_shouldSendTapEvent())
                _view.renderTerminal().mouseEvent(TerminalMouseButton::middle, TerminalMouseButtonState::up, position);
        } else if (!_view.isReadOnly()) {
            _view.pastePrimarySelection();
        }
        return;
    }
    if (button == Qt::RightButton) {
        if (_shouldSendTapEvent())
            _view.renderTerminal().mouseEvent(TerminalMouseButton::right, TerminalMouseButtonState::up, position);
    }
}

void TerminalGestureHandler::_onTapDown(QPointF position) {
    if (_shouldSendTapEvent())
        _view.renderTerminal().mouseEvent(TerminalMouseButton::left, TerminalMouseButtonState::down, position);
    // Reported or not, a press clears the selection or focuses the view.
    _view.handleTapDown(position);
}

void TerminalGestureHandler::_onDoubleTapDown(QPointF position) { _view.renderTerminal().selectWord(position); }

void TerminalGestureHandler::_onLongPressStart() {
    if (!_leftDown || _dragging)
        return;
    _longPressActive = true;
    _longPressStart = _pressPosition;
    _view.renderTerminal().selectWord(_pressPosition);
}

void TerminalGestureHandler::_onDragStart(QPointF start) {
    _initialCellOffset = _view.renderTerminal().getCellOffset(start);
    _dragRange = BufferRangeLine{_initialCellOffset, _initialCellOffset};
}

void TerminalGestureHandler::_onDragUpdate(QPointF position) {
    RenderTerminal &render = _view.renderTerminal();
    const CellOffset c = render.getCellOffset(position);
    const CellOffset i = _initialCellOffset;
    // Reading order: the cell where the drag began and the one under the
    // pointer are both selected, whichever way the pointer went.
    const bool forward = !c.isBefore(i);
    const CellOffset begin = forward ? i : c;
    const CellOffset end = forward ? c : i;
    _dragRange = BufferRangeLine{begin, end};
    render.selectCharacters(begin, end);
    _view.autoScrollDown(position);
}

void TerminalGestureHandler::_onDragEnd() {
    _view.finishSelection(true);
    _dragRange.reset();
}

bool TerminalGestureHandler::_isDoubleTap(QPointF position) const {
    if (!_lastReleasePosition || _timings.nowMs() - _lastReleaseMs >= _timings.doubleTapTimeoutMs)
        return false;
    const QPointF d = position - *_lastReleasePosition;
    return std::hypot(d.x(), d.y()) <= kDoubleTapSlop;
}

} // namespace tolvex::emu
