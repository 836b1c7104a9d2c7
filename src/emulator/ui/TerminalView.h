#pragma once

#include "emulator/core/buffer/CellOffset.h"
#include "emulator/ui/TerminalTheme.h"
#include "emulator/ui/TerminalTimings.h"

#include <QAbstractScrollArea>
#include <QKeyCombination>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPropertyAnimation;

namespace tolvex::emu {

class RenderTerminal;
class Terminal;
class TerminalClipboard;
class TerminalController;
class TerminalGestureHandler;
class TerminalScrollGestureHandler;
enum class TerminalKey;

// What a key binding of the view does.
enum class TerminalIntent { copy, paste, selectAll };
using TerminalShortcuts = std::vector<std::pair<QKeyCombination, TerminalIntent>>;

// The answer of an owner's key handler: handled ends the event; ignored lets
// the bindings, the key encoder and then the text input have it;
// skipRemainingHandlers leaves it to the text input alone.
enum class TerminalKeyResult { handled, ignored, skipRemainingHandlers };

// Shows a terminal and types into it. Keys go to the owner's handler, then the
// view's bindings, then the terminal's key encoder; what none of them takes
// reaches the terminal as typed text, like the text an input method commits.
class TerminalView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Without a controller the view makes and owns one.
    explicit TerminalView(std::shared_ptr<Terminal> terminal, TerminalController *controller = nullptr,
                          QWidget *parent = nullptr);
    ~TerminalView() override;

    Terminal &terminal() const;
    void setTerminal(std::shared_ptr<Terminal> terminal);
    TerminalController *controller() const;
    // Null makes the view use a controller of its own again.
    void setController(TerminalController *controller);

    const TerminalTheme &theme() const;
    void setTheme(const TerminalTheme &theme);
    const TerminalStyle &textStyle() const;
    void setTextStyle(const TerminalStyle &style);
    // Runtime font change: the cell is measured again and the grid refitted at once.
    void setFont(const TerminalStyle &style);
    using QWidget::setFont;
    QMargins padding() const { return _padding; }
    void setPadding(const QMargins &padding);
    double backgroundOpacity() const { return _backgroundOpacity; }
    void setBackgroundOpacity(double opacity);
    void setAutofocus(bool on) { _autofocus = on; }
    bool isReadOnly() const { return _readOnly; }
    void setReadOnly(bool readOnly);
    // None gives the default bindings; an empty table gives none.
    void setKeyShortcuts(std::optional<TerminalShortcuts> shortcuts);
    const TerminalShortcuts &keyShortcuts() const { return _shortcuts; }
    static const TerminalShortcuts &defaultShortcuts();
    void setCursorType(TerminalCursorType type);
    // Blink, double tap, long press and auto-scroll pace, and their clock.
    const TerminalTimings &timings() const { return _timings; }
    void setTimings(const TerminalTimings &timings);
    // Where copies and pastes go; null gives the system clipboard again.
    TerminalClipboard &clipboard() const { return *_clipboard; }
    void setClipboard(TerminalClipboard *clipboard);

    // The owner's key handler, asked first about every key press.
    std::function<TerminalKeyResult(QKeyEvent *event)> onKeyEvent;
    // A secondary press the terminal did not take as a mouse report.
    std::function<void(QPointF position, CellOffset cell)> onSecondaryTapDown;
    // Every committed text, before it goes to the terminal, with the cursor
    // cell in the view's and in global coordinates.
    std::function<void(const QString &text, const QRectF &cursorRect, const QRectF &globalCursorRect)> onTextInsert;
    // The selected text when a drag selection ends or a double tap has selected a word.
    std::function<void(const QString &text)> onSelectionEnd;

    RenderTerminal &renderTerminal() const { return *_render; }
    QString composingText() const;
    // The cursor's cell in the renderer's (viewport) coordinates, and in global ones.
    QRectF cursorRect() const;
    QRectF globalCursorRect() const;

    void copySelection();
    void paste();
    // Pasted text with CR LF turned into LF, bracketed when the remote program asked.
    void pasteText(QString text);
    // The middle-click paste: the primary selection, or the clipboard where
    // the windowing system has no primary selection.
    void pastePrimarySelection();
    void selectAll();
    void scrollToBottom();
    // One auto-scroll step of a drag at this pointer position (renderer coordinates).
    void autoScrollDown(QPointF position);

    // Called by the gestures.
    void handleTapDown(QPointF position);
    void handleTapUp(QPointF position);
    void handleSecondaryTapDown(QPointF position);
    // A mouse selection is complete: its text becomes the primary selection
    // and, when notifyOwner, goes to onSelectionEnd.
    void finishSelection(bool notifyOwner);

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool _runShortcut(QKeyEvent *event);
    // A key-table command (Shift+Insert, Shift+PgUp, Shift+PgDn): true when one ran.
    bool _runKeyCommand(TerminalKey key, bool shift, bool alt, bool ctrl);
    void _onInsert(const QString &text);
    void _onComposing(const QString &text);
    void _applyBackground();
    void _updateInputMethod();
    QPointF _toRenderer(QMouseEvent *event, bool fromViewport) const;
    void _mouse(QMouseEvent *event, bool fromViewport);

    std::unique_ptr<TerminalController> _ownController;
    RenderTerminal *_render = nullptr;
    TerminalGestureHandler *_gestures = nullptr;
    std::unique_ptr<TerminalScrollGestureHandler> _scrollGestures;
    QPointer<QPropertyAnimation> _autoScroll;
    TerminalShortcuts _shortcuts;
    QMargins _padding;
    double _backgroundOpacity = 1.0;
    bool _autofocus = false;
    bool _shown = false;
    bool _readOnly = false;
    TerminalTimings _timings;
    TerminalClipboard *_clipboard = nullptr;
    std::optional<qint64> _lastAutoScrollMs;
};

} // namespace tolvex::emu
