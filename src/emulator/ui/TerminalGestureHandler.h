#pragma once

#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellOffset.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <optional>

namespace tolvex::emu {

class TerminalView;

// Turns mouse presses, moves and releases over a terminal view into mouse
// reports, taps, double taps and long presses (word selection) and drags
// (character selection with auto-scroll). Positions are the renderer's.
class TerminalGestureHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int kDoubleTapTimeoutMs = 300;
    static constexpr qreal kDoubleTapSlop = 100; // logical pixels

    explicit TerminalGestureHandler(TerminalView &view);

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
    void _doubleTapTimeout();
    bool _isWithinDoubleTapTolerance(QPointF position) const;

    TerminalView &_view;
    QTimer _doubleTapTimer;
    QTimer _longPressTimer;
    std::optional<QPointF> _lastReleasePosition;
    bool _isDoubleTap = false;
    bool _leftDown = false;
    QPointF _pressPosition;
    bool _longPressActive = false;
    std::optional<QPointF> _longPressStart;
    bool _dragging = false;
    CellOffset _initialCellOffset;
    std::optional<BufferRangeLine> _dragRange;
};

} // namespace tolvex::emu
