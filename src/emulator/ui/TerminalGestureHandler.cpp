#include "emulator/ui/TerminalGestureHandler.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/RenderTerminal.h"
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

bool TerminalGestureHandler::_isRemotePress(Qt::KeyboardModifiers modifiers) const {
    return _shouldSendTapEvent() && !modifiers.testFlag(Qt::ShiftModifier) &&
           _view.terminal().mouseMode() != MouseMode::none;
}

bool TerminalGestureHandler::_report(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position) {
    return _shouldSendTapEvent() && _view.renderTerminal().mouseEvent(button, state, position);
}

void TerminalGestureHandler::_reportMotion(TerminalMouseButton button, QPointF position) {
    const CellOffset cell = _view.renderTerminal().getCellOffset(position);
    if (_lastMotionCell == cell)
        return;
    _lastMotionCell = cell;
    _report(button, TerminalMouseButtonState::motion, position);
}

void TerminalGestureHandler::press(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const bool remote = _isRemotePress(modifiers);
    if (remote)
        _lastMotionCell = _view.renderTerminal().getCellOffset(position);
    if (button == Qt::LeftButton) {
        // The program's own press: no word, line or drag selection, but a press
        // still clears the selection or focuses the view. A press on a history
        // line is not reported, and selects as usual.
        if (remote && _report(TerminalMouseButton::left, TerminalMouseButtonState::down, position)) {
            _leftReported = true;
            _view.handleTapDown(position);
            _lastReleasePosition.reset();
            _afterDoubleTap = false;
            return;
        }
        _onTapDown(position);
        if (_isDoubleTap(position)) {
            _lastReleasePosition.reset();
            if (std::exchange(_afterDoubleTap, false)) {
                _view.renderTerminal().selectLine(position);
                _inTripleTap = true;
            } else {
                _onDoubleTapDown(position);
                _inDoubleTap = true;
            }
        } else {
            _afterDoubleTap = false;
        }
        _leftDown = true;
        _pressPosition = position;
        _longPressActive = false;
        _dragging = false;
        if (!_inDoubleTap && !_inTripleTap)
            _longPressTimer.start();
        return;
    }
    if (button == Qt::MiddleButton) {
        // A remote program that asked for mouse reports gets the middle
        // button; otherwise its release pastes (X11 convention).
        _middleReported = remote && _report(TerminalMouseButton::middle, TerminalMouseButtonState::down, position);
        return;
    }
    if (button == Qt::RightButton) {
        _rightReported = remote && _report(TerminalMouseButton::right, TerminalMouseButtonState::down, position);
        if (!_rightReported)
            _view.handleSecondaryTapDown(position);
    }
}

void TerminalGestureHandler::move(QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // A drag of a reported press is the program's: one motion report per cell
    // (the mouse mode decides whether it wants them).
    if (_leftReported && buttons.testFlag(Qt::LeftButton)) {
        _reportMotion(TerminalMouseButton::left, position);
        return;
    }
    if (_middleReported && buttons.testFlag(Qt::MiddleButton)) {
        _reportMotion(TerminalMouseButton::middle, position);
        return;
    }
    if (_rightReported && buttons.testFlag(Qt::RightButton)) {
        _reportMotion(TerminalMouseButton::right, position);
        return;
    }
    if (buttons == Qt::NoButton) {
        // Only the any-motion mode takes the pointer moving with no button held.
        if (_isRemotePress(modifiers) && _view.terminal().mouseMode() == MouseMode::upDownScrollMove)
            _reportMotion(TerminalMouseButton::none, position);
        return;
    }
    if (!_leftDown || !(buttons & Qt::LeftButton))
        return;
    if (_longPressActive) {
        // Moving a long press selects from the word at its start to the word under the pointer.
        _view.renderTerminal().selectWord(*_longPressStart, position);
        return;
    }
    if (_inTripleTap)
        return;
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
        if (std::exchange(_leftReported, false)) {
            _report(TerminalMouseButton::left, TerminalMouseButtonState::up, position);
            return;
        }
        _longPressTimer.stop();
        const bool wasDrag = _dragging;
        const bool wasLongPress = _longPressActive;
        _leftDown = false;
        _dragging = false;
        _longPressActive = false;
        if (wasDrag) {
            _onDragEnd();
        } else if (wasLongPress) {
            _view.finishSelection(false);
        } else if (_inTripleTap) {
            _view.finishSelection(true);
        } else if (_inDoubleTap) {
            // The word the double tap selected, as a finished drag would.
            _view.finishSelection(true);
            _lastReleasePosition = position;
            _lastReleaseMs = _timings.nowMs();
            _afterDoubleTap = true;
        } else {
            _view.handleTapUp(position);
            _lastReleasePosition = position;
            _lastReleaseMs = _timings.nowMs();
        }
        _inDoubleTap = false;
        _inTripleTap = false;
        return;
    }
    if (button == Qt::MiddleButton) {
        if (std::exchange(_middleReported, false))
            _report(TerminalMouseButton::middle, TerminalMouseButtonState::up, position);
        else if (!_view.isReadOnly())
            _view.pastePrimarySelection();
        return;
    }
    if (button == Qt::RightButton) {
        if (std::exchange(_rightReported, false))
            _report(TerminalMouseButton::right, TerminalMouseButtonState::up, position);
    }
}

void TerminalGestureHandler::_onTapDown(QPointF position) {
    // A local press: clear the selection or focus the view.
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
