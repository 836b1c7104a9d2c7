#pragma once

#include "emulator/core/buffer/BufferRange.h"
#include "emulator/core/buffer/CellOffset.h"
#include "emulator/core/input/MouseInput.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/TerminalPainter.h"
#include "emulator/ui/TerminalTheme.h"
#include "emulator/ui/TerminalTimings.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QScrollBar;
class QWidget;

namespace tolvex::emu {

class Terminal;
class TerminalController;

// Lays out and paints a terminal inside a viewport widget: fits a grid of
// whole cells into it and resizes the terminal to that grid, keeps the newest
// output in view until the user scrolls away, paints the visible lines,
// composing text, cursor and selection, and maps positions to cells. Positions
// are in the viewport's coordinates. A frame repaints only the rows whose
// painting changed since they were last painted on screen.
class RenderTerminal : public QObject {
    Q_OBJECT
public:
    RenderTerminal(QWidget *viewport, QScrollBar *scroll, std::shared_ptr<Terminal> terminal,
                   TerminalController *controller, const TerminalStyle &style, const TerminalTheme &theme);
    ~RenderTerminal() override;

    Terminal &terminal() const { return *_terminal; }
    const std::shared_ptr<Terminal> &terminalPtr() const { return _terminal; }
    // Moves the listener and resizes the new terminal to the current grid.
    void setTerminal(std::shared_ptr<Terminal> terminal);
    // None once the controller is destroyed.
    TerminalController *controller() const { return _controllerLifetime.expired() ? nullptr : _controller; }
    void setController(TerminalController *controller);
    const TerminalStyle &textStyle() const { return _painter.textStyle(); }
    // Re-measures the cell, clears the glyph cache and fits the grid again.
    void setTextStyle(const TerminalStyle &style);
    const TerminalTheme &theme() const { return _painter.theme(); }
    // Rebuilds the palette and clears the glyph cache.
    void setTheme(const TerminalTheme &theme);
    const QString &composingText() const { return _composingText; }
    void setComposingText(const QString &text);
    void setFocused(bool focused);
    TerminalCursorType cursorType() const { return _cursorType; }
    void setCursorType(TerminalCursorType type);
    // Installed system fonts changed: measure again.
    void clearFontCache();
    // The blink period and clock; blinking text shows in the first half of each period.
    void setTimings(const TerminalTimings &timings);

    // (editable rectangle, caret rectangle), after every scroll and terminal change.
    std::function<void(const QRectF &editable, const QRectF &caret)> onEditableRect;

    // Layout and repaint on the next turn of the event loop, once however
    // often it is asked for in this turn.
    void markNeedsLayout();
    // At the next frame, paints the cursor's row (or the last row in view)
    // even when nothing changed, so that a hook run before each paint of the
    // viewport (the keyword highlighter) gets its turn.
    void requestPaint();
    void performLayout();
    // Paints the whole view into any device (an image, a grab).
    void paint(QPainter &painter);
    // Paints what is exposed of the viewport. onScreen: the painter draws
    // what the screen shows (not a grab), so the rows painted whole count as
    // shown and later frames repaint only what changed from them.
    void paint(QPainter &painter, const QRegion &exposed, bool onScreen);

    CellOffset getCellOffset(QPointF position) const;
    // Word under from (merged with the word under to); nothing changes off a word.
    void selectWord(QPointF from, std::optional<QPointF> to = std::nullopt);
    // The whole line under position, wrapped lines joined.
    void selectLine(QPointF position);
    // Cells from … to, both included, in reading order.
    void selectCharacters(CellOffset from, CellOffset to);
    void selectAll();
    bool mouseEvent(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position);
    std::optional<QString> selectedText() const;

    QPointF cursorOffset() const;
    QSizeF cellSize() const { return _painter.cellSize(); }
    qreal lineHeight() const { return cellSize().height(); }
    std::optional<TerminalSize> viewportSize() const { return _viewportSize; }
    bool stickToBottom() const { return _stickToBottom; }
    int scrollOffset() const;
    int maxScrollExtent() const;
    TerminalPainter &painter() const { return _painter; }
    // The ring indexes of the first and the last line the next paint shows
    // (last < first when none); a pending layout runs first.
    std::pair<int, int> linesInView();
    // Jumps to the newest line and follows the output again.
    void scrollToBottom();
    // After a paint at once (an echo), repaint one pixel of it at the next idle
    // turn, at the corner farthest from the cursor. The X server's shared-memory
    // backing store waits for the server before painting over what it last sent;
    // this takes that wait while idle and leaves the next echo's area clear of it.
    // On by default only on xcb.
    void setSettlesAfterPaint(bool on) { _settlesAfterPaint = on; }

private:
    void _attach();
    void _detach();
    void _onTerminalChange();
    void _onScroll(int value);
    void _runFrame();
    // Paints what changed now or, while output streams, once the frame interval has passed.
    void _requestRepaint();
    // How long the frame pace still holds a paint back at now; 0 to paint at once.
    int _heldForMs(qint64 now) const;
    // True when something was invalidated; paintNow paints it before returning.
    bool _invalidateChanged(bool paintNow = false);
    // The rows in view and how they stand in the viewport.
    struct Geometry {
        int scroll = 0;
        int firstLine = 0;
        int lastLine = -1; // none when below firstLine
        QSize size;
        qreal dpr = 1;
        bool operator==(const Geometry &) const = default;
    };
    // What the pixels of one row depend on, besides the theme, the style and the geometry.
    struct RowState {
        const BufferLine *line = nullptr;
        std::uint64_t revision = 0;
        int selectionStart = 0; // selected columns, [start, end)
        int selectionEnd = 0;
        int cursorX = -1; // the cursor's column on the row, or -1
        int cursorCells = 0;
        int cursorLook = 0; // shape and focus
        bool operator==(const RowState &) const = default;
    };
    struct ShownRow {
        RowState state;
        bool valid = false; // painted whole with this state
        bool blink = false; // holds blinking text
        bool blinkVisible = true;
        // The cells as painted (four words each), when valid and the line has
        // no combining marks: a change is then repainted by its columns only.
        std::vector<std::uint32_t> words;
    };
    Geometry _geometry(qreal dpr) const;
    void _rowStates(const Geometry &g, std::vector<RowState> &out) const;
    // The pixels a row's painting can reach (glyphs stand out of their row), within the viewport.
    QRect _rowFootprint(const Geometry &g, int line) const;
    // What must be painted for a row shown as `shown` to show `now`: its
    // footprint over the columns that differ, the whole footprint when those
    // cannot be told, nothing when the pixels stay the same.
    QRect _changedArea(const Geometry &g, int line, const ShownRow &shown, const RowState &now) const;
    QRectF _scrollIndicatorRect() const;
    void _paint(QPainter &painter, const QRegion *exposed, bool onScreen);
    void _updateViewportSize();
    void _notifyEditableRect();
    // Records what row `line` shows after its paint, for the next change check.
    void _noteShownRow(const Geometry &g, int line, const QRegion &exposed, bool lineBlinks, bool blinkVisible);
    // The cursor (and text being composed) with its cell's top-left at `at`.
    void _paintCursor(QPainter &painter, QPointF at);
    void _paintComposingText(QPainter &painter, QPointF at);
    // rowTop gives the top edge of a ring line as painted.
    void _paintSelection(QPainter &painter, int firstLine, int lastLine, const std::function<qreal(int)> &rowTop);
    void _paintScrollIndicator(QPainter &painter);

    QWidget *_viewport;
    QScrollBar *_scroll;
    std::shared_ptr<Terminal> _terminal;
    TerminalController *_controller = nullptr;
    std::weak_ptr<const void> _controllerLifetime;
    mutable TerminalPainter _painter;
    std::optional<TerminalSize> _viewportSize;
    bool _stickToBottom = true;
    bool _hasFocus = false;
    bool _needsLayout = true;
    bool _frameScheduled = false;
    bool _inFrame = false;
    bool _inLayout = false;
    std::int64_t _lastRingStart = 0;
    const void *_lastRing = nullptr;
    QString _composingText;
    TerminalCursorType _cursorType = TerminalCursorType::block;
    bool _blinkVisible() const;

    // What the screen shows, row by row from the first line in view.
    std::vector<ShownRow> _shown;
    Geometry _shownGeometry;
    bool _shownValid = false;
    mutable std::vector<std::uint32_t> _changedWords; // scratch for packed lines
    bool _paintRequested = false;
    QRect _shownIndicator;
    std::vector<RowState> _rowScratch;
    // Paces repaints while output streams.
    QTimer _repaintTimer;
    std::optional<qint64> _lastRepaintMs;
    void _settle();
    bool _settlesAfterPaint;
    QTimer _settleTimer;
    QRect _settleArea;

    TerminalTimings _timings;
    // Repaints blinking text; whether it shows is read from the clock.
    QTimer _blinkTimer;
    qint64 _blinkStartMs = 0;
};

} // namespace tolvex::emu
