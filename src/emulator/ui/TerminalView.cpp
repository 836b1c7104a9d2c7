#include "emulator/ui/TerminalView.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/input/KeyInput.h"
#include "emulator/core/input/TerminalKey.h"
#include "emulator/ui/KeyMapping.h"
#include "emulator/ui/RenderTerminal.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/TerminalClipboard.h"
#include "emulator/ui/TerminalGestureHandler.h"
#include "emulator/ui/TerminalInputWiring.h"
#include "emulator/ui/TerminalScrollGestureHandler.h"

#include <QBackingStore>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

namespace tolvex::emu {

namespace {

// Text a key press may commit: printable characters only, so a Control or
// Alt combination that no encoder took sends nothing.
bool isCommittable(const QString &text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

} // namespace

TerminalView::TerminalView(std::shared_ptr<Terminal> terminal, TerminalController *controller, QWidget *parent)
    : QAbstractScrollArea(parent), _shortcuts(defaultShortcuts()), _clipboard(&TerminalClipboard::system()) {
    if (!controller) {
        _ownController = std::make_unique<TerminalController>();
        controller = _ownController.get();
    }
    installDefaultInputHandlers(*terminal);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid must not change width when scroll-back appears; a thin thumb is painted instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    // Moves without a button are reported to a program in the any-motion mode.
    viewport()->setMouseTracking(true);
    _render = new RenderTerminal(viewport(), verticalScrollBar(), std::move(terminal), controller, TerminalStyle{},
                                 TerminalTheme::fallback());
    _render->onEditableRect = [this](const QRectF &, const QRectF &) { _updateInputMethod(); };
    _gestures = new TerminalGestureHandler(*this);
    _scrollGestures = std::make_unique<TerminalScrollGestureHandler>(*_render);
    _applyBackground();
    // Installed fonts changed: the cell is measured again.
    connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { _render->clearFontCache(); });
}

TerminalView::~TerminalView() {
    // The renderer listens to the terminal and the controller: it goes first.
    delete _render;
    _render = nullptr;
}

Terminal &TerminalView::terminal() const { return _render->terminal(); }

void TerminalView::setTerminal(std::shared_ptr<Terminal> terminal) {
    if (!terminal)
        return;
    installDefaultInputHandlers(*terminal);
    _render->setTerminal(std::move(terminal));
}

TerminalController *TerminalView::controller() const { return _render->controller(); }

void TerminalView::setController(TerminalController *controller) {
    if (controller == _render->controller())
        return;
    if (!controller) {
        if (!_ownController)
            _ownController = std::make_unique<TerminalController>();
        _render->setController(_ownController.get());
        return;
    }
    _render->setController(controller);
    // A controller given by the owner stays the owner's.
    _ownController.reset();
}

const TerminalTheme &TerminalView::theme() const { return _render->theme(); }

void TerminalView::setTheme(const TerminalTheme &theme) {
    _render->setTheme(theme);
    _applyBackground();
}

const TerminalStyle &TerminalView::textStyle() const { return _render->textStyle(); }

void TerminalView::setTextStyle(const TerminalStyle &style) {
    _render->setTextStyle(style);
    _render->performLayout();
    viewport()->update();
}

void TerminalView::setFont(const TerminalStyle &style) {
    setTextStyle(style);
    qDebug().noquote() << QStringLiteral("执行了: ") << style.fontSize;
}

void TerminalView::setPadding(const QMargins &padding) {
    _padding = padding;
    setViewportMargins(padding);
}

void TerminalView::setBackgroundOpacity(double opacity) {
    _backgroundOpacity = std::clamp(opacity, 0.0, 1.0);
    _applyBackground();
}

void TerminalView::_applyBackground() {
    QColor bg = _render->theme().background;
    bg.setAlphaF(bg.alphaF() * _backgroundOpacity);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bg);
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground, bg.alpha() < 255);
    // An opaque viewport paints its own background: the widgets under it are
    // then left out of every repaint, an echo's included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, bg.alpha() == 255);
    update();
}

void TerminalView::setReadOnly(bool readOnly) {
    _readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    if (readOnly)
        _onComposing(QString());
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

const TerminalShortcuts &TerminalView::defaultShortcuts() {
    static const TerminalShortcuts table = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C), TerminalIntent::copy},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_V), TerminalIntent::paste},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_A), TerminalIntent::selectAll},
    };
    return table;
}

void TerminalView::setKeyShortcuts(std::optional<TerminalShortcuts> shortcuts) {
    _shortcuts = shortcuts ? std::move(*shortcuts) : defaultShortcuts();
}

void TerminalView::setCursorType(TerminalCursorType type) { _render->setCursorType(type); }

void TerminalView::setTimings(const TerminalTimings &timings) {
    _timings = timings;
    _render->setTimings(timings);
    _gestures->setTimings(timings);
    _lastAutoScrollMs.reset();
}

void TerminalView::setClipboard(TerminalClipboard *clipboard) {
    _clipboard = clipboard ? clipboard : &TerminalClipboard::system();
}

QString TerminalView::composingText() const { return _render->composingText(); }

QRectF TerminalView::cursorRect() const { return QRectF(_render->cursorOffset(), _render->cellSize()); }

QRectF TerminalView::globalCursorRect() const {
    const QRectF r = cursorRect();
    return r.translated(viewport()->mapToGlobal(QPointF(0, 0)));
}

QSize TerminalView::sizeHint() const {
    const QSizeF cell = _render->cellSize();
    return QSize(int(cell.width() * 80) + _padding.left() + _padding.right(),
                 int(cell.height() * 24) + _padding.top() + _padding.bottom());
}

// ---- Actions --------------------------------------------------------------

void TerminalView::copySelection() {
    // Nothing selected copies nothing: the clipboard keeps what it holds.
    const std::optional<QString> text = _render->selectedText();
    if (text && !text->isEmpty())
        _clipboard->setText(*text, QClipboard::Clipboard);
}

void TerminalView::paste() {
    const QString text = _clipboard->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    pasteText(text);
    if (TerminalController *c = controller())
        c->clearSelection();
}

void TerminalView::pasteText(QString text) {
    if (text.isEmpty())
        return;
    // A shell would take CR LF for two line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    terminal().paste(text.toStdU32String());
}

void TerminalView::pastePrimarySelection() {
    const QClipboard::Mode mode = _clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
    pasteText(_clipboard->text(mode));
}

void TerminalView::selectAll() { _render->selectAll(); }

void TerminalView::scrollToBottom() {
    if (_autoScroll)
        _autoScroll->stop();
    _render->scrollToBottom();
}

void TerminalView::autoScrollDown(QPointF position) {
    const qreal h = _render->cellSize().height();
    const qint64 now = _timings.nowMs();
    if (_lastAutoScrollMs && now - *_lastAutoScrollMs < _timings.autoScrollStepMs)
        return;
    _lastAutoScrollMs = now;
    QScrollBar *bar = verticalScrollBar();
    const int p = bar->value();
    const int m = bar->maximum();
    const qreal d = 7 * h;
    const int down = int(std::min<qreal>(d, m - p));
    const int up = int(std::min<qreal>(d, p));
    const qreal y = position.y();
    const qreal H = viewport()->height();
    auto animateTo = [&](int target) {
        if (_autoScroll)
            _autoScroll->stop();
        auto *anim = new QPropertyAnimation(bar, "value", this);
        anim->setDuration(150);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(p);
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        _autoScroll = anim;
    };
    if (y > H - d && p < m)
        animateTo(p + down);
    if (y < d && p > 0)
        animateTo(p - up);
}

// ---- Taps -----------------------------------------------------------------

void TerminalView::handleTapDown(QPointF) {
    TerminalController *c = controller();
    if (c && c->selectionIn(terminal().buffer())) {
        c->clearSelection();
        return;
    }
    setFocus(Qt::MouseFocusReason);
}

void TerminalView::handleTapUp(QPointF position) {
    // A primary release has no effect of its own.
    (void)_render->getCellOffset(position);
}

void TerminalView::handleSecondaryTapDown(QPointF position) {
    if (onSecondaryTapDown)
        onSecondaryTapDown(position, _render->getCellOffset(position));
}

void TerminalView::finishSelection(bool notifyOwner) {
    const std::optional<QString> text = _render->selectedText();
    if (!text)
        return;
    // As X11 programs do: what the mouse selects is the primary selection,
    // which a middle click here or in another program pastes.
    if (!text->isEmpty() && _clipboard->supportsSelection())
        _clipboard->setText(*text, QClipboard::Selection);
    if (notifyOwner && onSelectionEnd)
        onSelectionEnd(*text);
}

// ---- Keys and text ----------------------------------------------------------

bool TerminalView::event(QEvent *e) {
    // The terminal wants every key, application shortcuts included, while it has the focus.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool TerminalView::focusNextPrevChild(bool) {
    return false; // Tab belongs to the remote program
}

bool TerminalView::_runShortcut(QKeyEvent *e) {
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeyCombination combo(mods, Qt::Key(e->key()));
    for (const auto &[keys, intent] : _shortcuts) {
        if (keys != combo)
            continue;
        switch (intent) {
        case TerminalIntent::copy: copySelection(); break;
        case TerminalIntent::paste: paste(); break;
        case TerminalIntent::selectAll: selectAll(); break;
        }
        return true;
    }
    return false;
}

void TerminalView::keyPressEvent(QKeyEvent *e) {
    // While an input method composes, keys are its own.
    if (!composingText().isEmpty()) {
        e->ignore();
        return;
    }
    TerminalKeyResult result = TerminalKeyResult::ignored;
    if (onKeyEvent)
        result = onKeyEvent(e);
    if (result == TerminalKeyResult::handled) {
        e->accept();
        return;
    }
    if (result == TerminalKeyResult::ignored) {
        if (_runShortcut(e)) {
            e->accept();
            return;
        }
        if (const std::optional<TerminalKey> key = keyToTerminalKey(*e)) {
            const Qt::KeyboardModifiers m = e->modifiers();
            if (_runKeyCommand(*key, m & Qt::ShiftModifier, m & Qt::AltModifier, m & Qt::ControlModifier)) {
                e->accept();
                return;
            }
            if (terminal().keyInput(*key, m & Qt::ShiftModifier, m & Qt::AltModifier, m & Qt::ControlModifier)) {
                scrollToBottom();
                e->accept();
                return;
            }
        }
    }
    // Alt with a character the key table cannot know (shifted or another
    // layout's): ESC and the character typed, as meta sends escape.
    const Qt::KeyboardModifiers held = e->modifiers();
    if (!_readOnly && result == TerminalKeyResult::ignored && held.testFlag(Qt::AltModifier) &&
        !held.testFlag(Qt::ControlModifier) && isCommittable(e->text())) {
        terminal().textInput(U"\x1b" + e->text().toStdU32String());
        scrollToBottom();
        e->accept();
        return;
    }
    // What no handler took reaches the terminal as typed text.
    if (!_readOnly && isCommittable(e->text())) {
        _onInsert(e->text());
        e->accept();
        return;
    }
    e->ignore();
}

void TerminalView::keyReleaseEvent(QKeyEvent *e) { e->ignore(); }

bool TerminalView::_runKeyCommand(TerminalKey key, bool shift, bool alt, bool ctrl) {
    const TerminalKeyboardEvent event{key, shift, ctrl, alt, terminal().inputModes()};
    const std::optional<std::string> command = KeytabInputHandler::command(event);
    if (!command)
        return false;
    QScrollBar *bar = verticalScrollBar();
    if (*command == "pasteSelection") {
        if (!_readOnly)
            pastePrimarySelection();
    } else if (*command == "scrollPageUp") {
        bar->setValue(bar->value() - bar->pageStep());
    } else if (*command == "scrollPageDown") {
        bar->setValue(bar->value() + bar->pageStep());
    } else {
        return false;
    }
    return true;
}

void TerminalView::_onInsert(const QString &text) {
    // The text goes out before its owner hears of it: what the owner does with
    // it (command hints) never holds a key back. The cursor is where it was.
    const QRectF rect = onTextInsert ? cursorRect() : QRectF();
    const QRectF globalRect = onTextInsert ? globalCursorRect() : QRectF();
    const std::optional<TerminalKey> key = charToTerminalKey(text.trimmed().toStdU32String());
    if (!key || !terminal().keyInput(*key))
        terminal().textInput(text.toStdU32String());
    scrollToBottom();
    if (onTextInsert)
        onTextInsert(text, rect, globalRect);
}

void TerminalView::_onComposing(const QString &text) { _render->setComposingText(text); }

void TerminalView::inputMethodEvent(QInputMethodEvent *e) {
    if (_readOnly) {
        e->ignore();
        return;
    }
    const bool wasComposing = !composingText().isEmpty();
    const QString commit = e->commitString();
    const QString preedit = e->preeditString();
    if (!commit.isEmpty() || (wasComposing && preedit.isEmpty())) {
        _onComposing(QString());
        _onInsert(commit);
    }
    _onComposing(preedit);
    e->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return !_readOnly;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: return cursorRect().translated(viewport()->pos()).toAlignedRect();
    case Qt::ImFont: return _render->textStyle().toFont();
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void TerminalView::_updateInputMethod() {
    if (hasFocus() && !_readOnly)
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

void TerminalView::focusInEvent(QFocusEvent *e) {
    _render->setFocused(true);
    QAbstractScrollArea::focusInEvent(e);
}

void TerminalView::focusOutEvent(QFocusEvent *e) {
    _render->setFocused(false);
    QAbstractScrollArea::focusOutEvent(e);
}

void TerminalView::showEvent(QShowEvent *e) {
    QAbstractScrollArea::showEvent(e);
    if (!_shown) {
        _shown = true;
        if (_autofocus)
            setFocus(Qt::OtherFocusReason);
    }
}

// ---- Layout and painting ----------------------------------------------------

void TerminalView::resizeEvent(QResizeEvent *e) {
    QAbstractScrollArea::resizeEvent(e);
    _render->performLayout();
}

void TerminalView::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    // A grab paints the same event into a pixmap: only the window's backing
    // store is what the screen shows.
    QBackingStore *store = viewport()->backingStore();
    const bool onScreen =
        store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    _render->paint(painter, event->region(), onScreen);
}

void TerminalView::changeEvent(QEvent *event) {
    QAbstractScrollArea::changeEvent(event);
    // A new application style sheet puts back the palette the widget had when
    // first styled: the theme's background goes on again.
    if (event->type() == QEvent::StyleChange)
        _applyBackground();
}

// The renderer follows the scroll position and repaints what it moved.
void TerminalView::scrollContentsBy(int, int) {}

// ---- Pointer ------------------------------------------------------------------

QPointF TerminalView::_toRenderer(QMouseEvent *e, bool fromViewport) const {
    return fromViewport ? e->position() : e->position() - QPointF(viewport()->pos());
}

void TerminalView::_mouse(QMouseEvent *e, bool fromViewport) {
    const QPointF pos = _toRenderer(e, fromViewport);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        _scrollGestures->pointerPressed(pos);
        _gestures->press(pos, e->button(), e->modifiers());
        break;
    case QEvent::MouseMove: _gestures->move(pos, e->buttons(), e->modifiers()); break;
    case QEvent::MouseButtonRelease: _gestures->release(pos, e->button()); break;
    default: return;
    }
    e->accept();
}

bool TerminalView::viewportEvent(QEvent *e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: _mouse(static_cast<QMouseEvent *>(e), true); return true;
    case QEvent::Wheel:
        if (_scrollGestures->wheel(*static_cast<QWheelEvent *>(e)))
            return true;
        break;
    default: break;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void TerminalView::mousePressEvent(QMouseEvent *e) { _mouse(e, false); }
void TerminalView::mouseMoveEvent(QMouseEvent *e) { _mouse(e, false); }
void TerminalView::mouseReleaseEvent(QMouseEvent *e) { _mouse(e, false); }
void TerminalView::mouseDoubleClickEvent(QMouseEvent *e) { _mouse(e, false); }

void TerminalView::wheelEvent(QWheelEvent *e) {
    if (_scrollGestures->wheel(*e))
        return;
    QAbstractScrollArea::wheelEvent(e);
}

} // namespace tolvex::emu
