#pragma once

#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellOffset.h"
#include "emulator/ui/TerminalTimings.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <optional>

namespace tolvex::emu {

class TerminalView;

// Turns mouse presses, moves and releases over a terminal view into mouse
// reports, taps, double taps and long presses (word selection), drags
// (character selection with auto-scroll) and middle-click pastes. Positions
// are the renderer's.
class TerminalGestureHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kDoubleTapSlop = 100; // logical pixels

    explicit TerminalGestureHandler(TerminalView &view);

    // The double-tap window and the long-press delay, and the clock they read.
    void setTimings(const TerminalTimings &timings);

    void press(QPointF position, Qt::MouseButton button);
    void move(QPointF position, Qt::MouseButtons buttons);
    void release(QPointF position, Qt::MouseButton button);

    bool isDragging() const { return _dragging; }
    std::optional<BufferRangeLine> dragRange() const { return _dragRange; }

private:
    bool _shouldSendTapEvent() const;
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
    bool _leftDown = false;
    QPointF _pressPosition;
    bool _longPressActive = false;
    std::optional<QPointF> _longPressStart;
    bool _dragging = false;
    // The middle press went to the remote program as a report, so its release does too.
    bool _middleReported = false;
    CellOffset _initialCellOffset;
    std::optional<BufferRangeLine> _dragRange;
};

} // namespace tolvex::emu
