#pragma once

#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellOffset.h"
#include "emulator/core/input/MouseInput.h"
#include "emulator/ui/TerminalTimings.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <optional>

namespace tolvex::emu {

class TerminalView;

// Turns mouse presses, moves and releases over a terminal view into mouse
// reports, taps, double taps and long presses (word selection), triple taps
// (line selection), drags (character selection with auto-scroll) and
// middle-click pastes. While the remote program has mouse reporting on,
// presses, drags and releases are its own and select nothing; with Shift held
// they act locally, as in xterm. Positions are the renderer's.
class TerminalGestureHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kDoubleTapSlop = 100; // logical pixels

    explicit TerminalGestureHandler(TerminalView &view);

    // The double-tap window and the long-press delay, and the clock they read.
    void setTimings(const TerminalTimings &timings);

    void press(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {});
    void move(QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {});
    void release(QPointF position, Qt::MouseButton button);

    bool isDragging() const { return _dragging; }
    std::optional<BufferRangeLine> dragRange() const { return _dragRange; }

private:
    bool _shouldSendTapEvent() const;
    // The remote program takes this press: it has mouse reporting on and Shift is not held.
    bool _isRemotePress(Qt::KeyboardModifiers modifiers) const;
    bool _report(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position);
    void _reportMotion(TerminalMouseButton button, QPointF position);
    void _onTapDown(QPointF position);
    void _onDoubleTapDown(QPointF position);
    void _onLongPressStart();
    void _onDragStart(QPointF start);
    void _onDragUpdate(QPointF position);
    void _onDragEnd();
    bool _isDoubleTap(QPointF position) const;

    TerminalView &_view;
    TerminalTimings _timings;
    QTimer _longPressTimer;
    // Where and when the last tap ended: a press near it soon after is a double tap.
    std::optional<QPointF> _lastReleasePosition;
    qint64 _lastReleaseMs = 0;
    bool _inDoubleTap = false;
    // The last tap ended a double tap: a press near it soon after is a triple tap.
    bool _afterDoubleTap = false;
    bool _inTripleTap = false;
    bool _leftDown = false;
    QPointF _pressPosition;
    bool _longPressActive = false;
    std::optional<QPointF> _longPressStart;
    bool _dragging = false;
    // Presses that went to the remote program as reports: their drags and
    // releases go there too.
    bool _leftReported = false;
    bool _middleReported = false;
    bool _rightReported = false;
    // The cell of the last motion report: motion is reported once per cell.
    std::optional<CellOffset> _lastMotionCell;
    CellOffset _initialCellOffset;
    std::optional<BufferRangeLine> _dragRange;
};

} // namespace tolvex::emu
