#include "emulator/ui/RenderTerminal.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/buffer/BufferLine.h"
#include "emulator/core/TerminalController.h"
#include "emulator/ui/PaletteBuilder.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvex::emu {

namespace {
// How far a glyph may stand out of its cells to the side (italics, fallback
// fonts): what a change repaints, and what a paint draws, reach this much further.
constexpr int kGlyphReachCells = 2;
} // namespace

RenderTerminal::RenderTerminal(QWidget *viewport, QScrollBar *scroll, std::shared_ptr<Terminal> terminal,
                               TerminalController *controller, const TerminalStyle &style, const TerminalTheme &theme)
    : QObject(viewport), _viewport(viewport), _scroll(scroll), _terminal(std::move(terminal)), _painter(style, theme),
      _settlesAfterPaint(QGuiApplication::platformName() == QLatin1String("xcb")) {
    setController(controller);
    _attach();
    connect(_scroll, &QScrollBar::valueChanged, this, &RenderTerminal::_onScroll);
    _blinkTimer.setInterval(_timings.blinkIntervalMs);
    connect(&_blinkTimer, &QTimer::timeout, this, [this] {
        // A hidden view paints nothing, so it would never stop the timer itself.
        if (!_viewport->isVisible()) {
            _blinkTimer.stop();
            return;
        }
        // Only the rows holding blinking text change.
        _invalidateChanged();
    });
    _repaintTimer.setSingleShot(true);
    connect(&_repaintTimer, &QTimer::timeout, this, [this] {
        if (_needsLayout)
            performLayout();
        if (_invalidateChanged())
            _lastRepaintMs = _timings.nowMs();
    });
    _settleTimer.setSingleShot(true);
    _settleTimer.setInterval(0);
    connect(&_settleTimer, &QTimer::timeout, this, &RenderTerminal::_settle);
}

void RenderTerminal::setTimings(const TerminalTimings &timings) {
    _timings = timings;
    _blinkTimer.setInterval(std::max(1, _timings.blinkIntervalMs));
    _blinkStartMs = _timings.nowMs();
    _viewport->update();
}

bool RenderTerminal::_blinkVisible() const {
    if (!_blinkTimer.isActive())
        return true;
    const qint64 period = std::max(1, _timings.blinkIntervalMs);
    return ((_timings.nowMs() - _blinkStartMs) / period) % 2 == 0;
}

RenderTerminal::~RenderTerminal() {
    _detach();
    if (TerminalController *c = controller())
        c->removeListener(this);
}

void RenderTerminal::_attach() {
    _terminal->addListener(this, [this] { _onTerminalChange(); });
    _terminal->setReportedColors(reportedColors(theme()));
}

void RenderTerminal::_detach() { _terminal->removeListener(this); }

void RenderTerminal::setTerminal(std::shared_ptr<Terminal> terminal) {
    if (!terminal || terminal == _terminal)
        return;
    _detach();
    _terminal = std::move(terminal);
    _attach();
    if (_viewportSize)
        _terminal->resize(_viewportSize->width, _viewportSize->height, int(std::lround(cellSize().width())),
                          int(std::lround(cellSize().height())));
    markNeedsLayout();
}

void RenderTerminal::setController(TerminalController *controller) {
    if (controller == this->controller())
        return;
    if (TerminalController *old = this->controller())
        old->removeListener(this);
    _controller = controller;
    _controllerLifetime = controller ? controller->lifetime() : std::weak_ptr<const void>();
    if (controller)
        controller->addListener(this, [this] { markNeedsLayout(); });
    markNeedsLayout();
}

void RenderTerminal::setTextStyle(const TerminalStyle &style) {
    _painter.setTextStyle(style);
    markNeedsLayout();
}

void RenderTerminal::setTheme(const TerminalTheme &theme) {
    _painter.setTheme(theme);
    _terminal->setReportedColors(reportedColors(theme));
    _viewport->update();
}

void RenderTerminal::setComposingText(const QString &text) {
    if (text == _composingText)
        return;
    _composingText = text;
    _viewport->update();
}

void RenderTerminal::setFocused(bool focused) {
    if (focused == _hasFocus)
        return;
    _hasFocus = focused;
    _viewport->update();
}

void RenderTerminal::setCursorType(TerminalCursorType type) {
    _cursorType = type;
    _viewport->update();
}

void RenderTerminal::clearFontCache() {
    _painter.clearFontCache();
    markNeedsLayout();
}

void RenderTerminal::markNeedsLayout() {
    _needsLayout = true;
    if (_frameScheduled)
        return;
    _frameScheduled = true;
    QMetaObject::invokeMethod(this, &RenderTerminal::_runFrame, Qt::QueuedConnection);
}

void RenderTerminal::requestPaint() {
    _paintRequested = true;
    markNeedsLayout();
}

void RenderTerminal::_runFrame() {
    _frameScheduled = false;
    _inFrame = true;
    if (_needsLayout)
        performLayout();
    _requestRepaint();
    _notifyEditableRect();
    _inFrame = false;
}

int RenderTerminal::_heldForMs(qint64 now) const {
    if (!_lastRepaintMs)
        return 0;
    const qint64 since = now - *_lastRepaintMs;
    const qint64 interval = std::max(0, _timings.frameIntervalMs);
    // A clock that went back counts as a pause.
    return since >= 0 && since < interval ? int(interval - since) : 0;
}

void RenderTerminal::_requestRepaint() {
    if (_repaintTimer.isActive())
        return; // the paced repaint will see this change too
    const qint64 now = _timings.nowMs();
    if (const int held = _heldForMs(now); held > 0) {
        _repaintTimer.start(held);
        return;
    }
    // After a pause (an echo at an idle prompt) the change is painted now,
    // not one more turn of the event loop later. A frame that changed
    // nothing on screen does not hold back the next one.
    if (_invalidateChanged(true))
        _lastRepaintMs = now;
}

RenderTerminal::Geometry RenderTerminal::_geometry(qreal dpr) const {
    Geometry g;
    g.scroll = scrollOffset();
    g.size = _viewport->size();
    g.dpr = dpr;
    const int ringLength = _terminal->buffer().height();
    if (ringLength == 0)
        return g;
    const qreal ch = cellSize().height();
    g.firstLine = std::clamp(int(g.scroll / ch), 0, ringLength - 1);
    g.lastLine = std::clamp(int((g.scroll + g.size.height()) / ch), 0, ringLength - 1);
    return g;
}

std::pair<int, int> RenderTerminal::linesInView() {
    if (_needsLayout)
        performLayout();
    const Geometry g = _geometry(_viewport->devicePixelRatioF());
    return {g.firstLine, g.lastLine};
}

void RenderTerminal::_rowStates(const Geometry &g, std::vector<RowState> &out) const {
    const Buffer &buffer = _terminal->buffer();
    const int rows = std::max(0, g.lastLine - g.firstLine + 1);
    out.assign(static_cast<std::size_t>(rows), RowState{});
    for (int r = 0; r < rows; ++r) {
        const BufferLine *line = buffer.lines().get(g.firstLine + r);
        out[static_cast<std::size_t>(r)].line = line;
        out[static_cast<std::size_t>(r)].revision = line->revision();
    }
    const int cursorLine = buffer.absoluteCursorY();
    if (rows > 0 && cursorLine >= g.firstLine && cursorLine <= g.lastLine &&
        (_terminal->cursorVisibleMode() || !_composingText.isEmpty())) {
        RowState &row = out[static_cast<std::size_t>(cursorLine - g.firstLine)];
        const int x = buffer.cursorX();
        row.cursorX = x;
        row.cursorCells = (x < row.line->length() && row.line->getWidth(x) == 2) ? 2 : 1;
        row.cursorLook = int(_cursorType) * 2 + (_hasFocus ? 1 : 0);
    }
    if (!controller())
        return;
    const std::optional<BufferRangeLine> range = controller()->selectionIn(buffer);
    if (!range)
        return;
    for (const BufferSegment &segment : range->toSegments()) {
        if (segment.line >= buffer.height() || segment.line > g.lastLine)
            break;
        if (segment.line < g.firstLine)
            continue;
        const int start = segment.start.value_or(0);
        const int end = segment.end.value_or(_terminal->width());
        if (end <= start)
            continue;
        RowState &row = out[static_cast<std::size_t>(segment.line - g.firstLine)];
        row.selectionStart = start;
        row.selectionEnd = end;
    }
}

QRect RenderTerminal::_rowFootprint(const Geometry &g, int line) const {
    const qreal ch = cellSize().height();
    auto rowTop = [&](int i) { return std::round((i * ch - g.scroll) * g.dpr) / g.dpr; };
    // Accents and fallback glyphs may reach into the rows above and below.
    const int reach = int(std::ceil(ch / 2));
    const int top = int(std::floor(rowTop(line))) - reach;
    const int bottom = int(std::ceil(rowTop(line + 1))) + reach;
    return QRect(0, top, g.size.width(), bottom - top).intersected(QRect(QPoint(0, 0), g.size));
}

QRect RenderTerminal::_changedArea(const Geometry &g, int line, const ShownRow &shown, const RowState &now) const {
    const QRect footprint = _rowFootprint(g, line);
    const RowState &was = shown.state;
    if (shown.words.empty() || now.line->hasCombining() || was.selectionStart != now.selectionStart ||
        was.selectionEnd != now.selectionEnd)
        return footprint;
    const int n = now.line->length();
    const std::uint32_t *words = now.line->cellWords(_changedWords);
    const int shownCells = static_cast<int>(shown.words.size()) / BufferLine::kWordsPerCell;
    const int common = std::min(n, shownCells);
    // Cells that only one of the two has differ.
    int from = n != shownCells ? common : std::numeric_limits<int>::max();
    int to = n != shownCells ? std::max(n, shownCells) : std::numeric_limits<int>::min();
    const std::uint32_t *old = shown.words.data();
    for (int c = 0; c < common; ++c) {
        const std::size_t at = static_cast<std::size_t>(c) * BufferLine::kWordsPerCell;
        if (words[at + CellWord::foreground] != old[at + CellWord::foreground] ||
            words[at + CellWord::background] != old[at + CellWord::background] ||
            words[at + CellWord::flags] != old[at + CellWord::flags] ||
            words[at + CellWord::content] != old[at + CellWord::content]) {
            from = std::min(from, c);
            to = std::max(to, c + 1);
        }
    }
    if (was.cursorX != now.cursorX || was.cursorCells != now.cursorCells || was.cursorLook != now.cursorLook) {
        for (const RowState *s : {&was, &now}) {
            if (s->cursorX >= 0) {
                from = std::min(from, s->cursorX);
                to = std::max(to, s->cursorX + std::max(1, s->cursorCells));
            }
        }
    }
    if (from >= to)
        return {};
    const qreal cw = cellSize().width();
    const int left = std::max(footprint.left(), int(std::floor((from - kGlyphReachCells) * cw)));
    const int right = std::min(footprint.right() + 1, int(std::ceil((to + kGlyphReachCells) * cw)));
    if (right <= left)
        return {};
    return QRect(left, footprint.top(), right - left, footprint.height());
}

QRectF RenderTerminal::_scrollIndicatorRect() const {
    // A thin thumb on the right edge while the view is away from the newest line.
    const int max = maxScrollExtent();
    if (max <= 0 || _stickToBottom)
        return {};
    const qreal h = _viewport->height();
    const qreal total = max + h;
    const qreal thumb = std::max<qreal>(h * h / total, 24);
    const qreal top = (h - thumb) * scrollOffset() / max;
    return QRectF(_viewport->width() - 5, top, 4, thumb);
}

bool RenderTerminal::_invalidateChanged(bool paintNow) {
    // A view shown again is painted whole.
    if (!_viewport->isVisible())
        return false;
    const Geometry g = _geometry(_viewport->devicePixelRatioF());
    // The composing text may span rows: it is rare and short-lived, so it repaints all.
    if (!_shownValid || !(g == _shownGeometry) || !_composingText.isEmpty() ||
        _shown.size() != static_cast<std::size_t>(std::max(0, g.lastLine - g.firstLine + 1))) {
        _paintRequested = false;
        if (paintNow) {
            _viewport->repaint();
        } else {
            _viewport->update();
        }
        return true;
    }
    _rowStates(g, _rowScratch);
    const bool blinkVisible = _blinkVisible();
    QRegion dirty;
    if (_paintRequested && !_rowScratch.empty()) {
        const int cursorLine = _terminal->buffer().absoluteCursorY();
        const bool inView = cursorLine >= g.firstLine && cursorLine <= g.lastLine;
        dirty += _rowFootprint(g, inView ? cursorLine : g.lastLine);
    }
    _paintRequested = false;
    for (std::size_t r = 0; r < _rowScratch.size(); ++r) {
        ShownRow &shown = _shown[r];
        const int line = g.firstLine + int(r);
        if (!shown.valid || (shown.blink && shown.blinkVisible != blinkVisible)) {
            dirty += _rowFootprint(g, line);
        } else if (!(shown.state == _rowScratch[r])) {
            const QRect area = _changedArea(g, line, shown, _rowScratch[r]);
            if (area.isEmpty())
                shown.state = _rowScratch[r]; // rewritten with what it held: the pixels stand
            else
                dirty += area;
        }
    }
    const QRect indicator = _scrollIndicatorRect().toAlignedRect();
    if (indicator != _shownIndicator) {
        dirty += indicator;
        dirty += _shownIndicator;
    }
    if (dirty.isEmpty())
        return false;
    if (paintNow) {
        _viewport->repaint(dirty);
        if (_settlesAfterPaint) {
            _settleArea = dirty.boundingRect();
            _settleTimer.start();
        }
    } else {
        _viewport->update(dirty);
    }
    return true;
}

void RenderTerminal::_settle() {
    // Output still streaming paints again soon and would only be held up.
    if (_settleArea.isEmpty() || _frameScheduled || _repaintTimer.isActive() || !_viewport->isVisible())
        return;
    const QPointF cursor = cursorOffset() + QPointF(cellSize().width(), cellSize().height()) / 2;
    const QRect a = _settleArea;
    _settleArea = {};
    QPoint corner;
    qreal farthest = -1;
    for (const QPoint p : {a.topLeft(), a.topRight(), a.bottomLeft(), a.bottomRight()}) {
        const qreal d = std::abs(p.x() - cursor.x()) + std::abs(p.y() - cursor.y());
        if (d > farthest) {
            farthest = d;
            corner = p;
        }
    }
    _viewport->repaint(QRect(corner, QSize(1, 1)));
}

void RenderTerminal::_onTerminalChange() {
    // Output after a pause (an echo at an idle prompt) is painted before the
    // writer's turn ends, not one more turn of the event loop later. What comes
    // within the frame interval, while a frame is due or during a paint is
    // left to the frame as before, and so is all a hidden view is written.
    if (!_frameScheduled && !_inFrame && !_repaintTimer.isActive() && _viewport->isVisible() &&
        _heldForMs(_timings.nowMs()) == 0 && !_viewport->testAttribute(Qt::WA_WState_InPaintEvent)) {
        _needsLayout = true;
        _runFrame();
        return;
    }
    markNeedsLayout();
}

void RenderTerminal::_onScroll(int value) {
    if (!_inLayout)
        _stickToBottom = value >= maxScrollExtent();
    markNeedsLayout();
}

int RenderTerminal::scrollOffset() const { return _scroll->value(); }

int RenderTerminal::maxScrollExtent() const {
    const qreal terminalHeight = _terminal->buffer().height() * cellSize().height();
    const qreal extent = terminalHeight - _viewport->height();
    return extent > 0 ? int(std::ceil(extent - 1e-6)) : 0;
}

void RenderTerminal::_updateViewportSize() {
    const QSizeF cell = cellSize();
    const QSize box = _viewport->size();
    if (box.width() <= cell.width() && box.height() <= cell.height())
        return;
    const TerminalSize size{int(box.width() / cell.width()), int(box.height() / cell.height())};
    if (_viewportSize && *_viewportSize == size)
        return;
    _viewportSize = size;
    _terminal->resize(size.width, size.height, int(std::lround(cell.width())), int(std::lround(cell.height())));
}

void RenderTerminal::performLayout() {
    _needsLayout = false;
    _inLayout = true;
    _updateViewportSize();
    const Buffer &buffer = _terminal->buffer();
    const qreal ch = cellSize().height();
    // Lines that left the front of the ring move the content up; a view the
    // user scrolled away keeps showing the same lines.
    const void *ring = &buffer.lines();
    const std::int64_t start = buffer.lines().absoluteStart();
    if (!_stickToBottom && ring == _lastRing && start > _lastRingStart) {
        const qreal shift = double(start - _lastRingStart) * ch;
        _scroll->setValue(std::max(0, _scroll->value() - int(std::lround(shift))));
    }
    _lastRing = ring;
    _lastRingStart = start;
    const int max = maxScrollExtent();
    _scroll->setPageStep(std::max(1, _viewport->height()));
    _scroll->setSingleStep(std::max(1, int(std::lround(ch))));
    _scroll->setRange(0, max);
    if (_stickToBottom || _scroll->value() >= max) {
        _stickToBottom = true;
        _scroll->setValue(max);
    }
    _inLayout = false;
}

void RenderTerminal::scrollToBottom() {
    if (_needsLayout)
        performLayout();
    _stickToBottom = true;
    _scroll->setValue(_scroll->maximum());
    markNeedsLayout();
}

QPointF RenderTerminal::cursorOffset() const {
    const Buffer &buffer = _terminal->buffer();
    const QSizeF cell = cellSize();
    return {buffer.cursorX() * cell.width(), buffer.absoluteCursorY() * cell.height() - scrollOffset()};
}

void RenderTerminal::_notifyEditableRect() {
    if (!onEditableRect)
        return;
    const QPointF c = cursorOffset();
    const QSizeF cell = cellSize();
    onEditableRect(QRectF(c, QPointF(_viewport->width(), c.y() + cell.height())), QRectF(c, cell));
}

CellOffset RenderTerminal::getCellOffset(QPointF position) const {
    const QSizeF cell = cellSize();
    const Buffer &buffer = _terminal->buffer();
    const int row = int(std::floor((position.y() + scrollOffset()) / cell.height()));
    const int col = int(std::floor(position.x() / cell.width()));
    return {std::clamp(col, 0, std::max(_terminal->width() - 1, 0)),
            std::clamp(row, 0, std::max(buffer.height() - 1, 0))};
}

void RenderTerminal::selectWord(QPointF from, std::optional<QPointF> to) {
    if (!controller())
        return;
    Buffer &buffer = _terminal->buffer();
    std::optional<BufferRangeLine> word = buffer.getWordBoundary(getCellOffset(from));
    if (!word)
        return;
    if (to) {
        std::optional<BufferRangeLine> other = buffer.getWordBoundary(getCellOffset(*to));
        if (!other)
            return;
        word = word->merge(*other);
    }
    const BufferRangeLine range = word->normalized();
    // The end is exclusive: a word that ends in the last column needs column width.
    const int endX = std::clamp(range.end.x, 0, _terminal->width());
    controller()->setSelection(buffer.createAnchorFromOffset(range.begin), buffer.createAnchor(endX, range.end.y),
                               SelectionMode::line);
}

void RenderTerminal::selectLine(QPointF position) {
    if (!controller())
        return;
    Buffer &buffer = _terminal->buffer();
    const std::optional<BufferRangeLine> line = buffer.getLineBoundary(getCellOffset(position).y);
    if (!line)
        return;
    controller()->setSelection(buffer.createAnchor(line->begin.x, line->begin.y),
                               buffer.createAnchor(line->end.x, line->end.y), SelectionMode::line);
}

void RenderTerminal::selectCharacters(CellOffset from, CellOffset to) {
    if (!controller())
        return;
    Buffer &buffer = _terminal->buffer();
    const int ringLength = buffer.height();
    if (ringLength == 0) {
        controller()->clearSelection();
        return;
    }
    const int width = _terminal->width();
    auto clampCell = [&](CellOffset c) {
        return CellOffset{std::clamp(c.x, 0, width - 1), std::clamp(c.y, 0, ringLength - 1)};
    };
    CellOffset begin = clampCell(from);
    CellOffset last = clampCell(to);
    if (last.isBefore(begin))
        std::swap(begin, last);
    // Both ends are whole characters: a wide character is taken with both its cells.
    const BufferLine &beginLine = *buffer.lines().get(begin.y);
    if (begin.x > 0 && begin.x < beginLine.length() && beginLine.getContent(begin.x) == 0 &&
        beginLine.getWidth(begin.x - 1) == 2)
        --begin.x;
    const BufferLine &lastLine = *buffer.lines().get(last.y);
    const int span = (last.x < lastLine.length() && lastLine.getWidth(last.x) == 2) ? 2 : 1;
    const int endX = std::min(last.x + span, width);
    controller()->setSelection(buffer.createAnchor(begin.x, begin.y), buffer.createAnchor(endX, last.y));
}

void RenderTerminal::selectAll() {
    if (!controller())
        return;
    Buffer &buffer = _terminal->buffer();
    const int ringLength = buffer.height();
    if (ringLength == 0)
        return;
    const int first = std::max(ringLength - _terminal->height(), 0);
    controller()->setSelection(buffer.createAnchor(0, first), buffer.createAnchor(_terminal->width(), ringLength - 1),
                               SelectionMode::line);
}

bool RenderTerminal::mouseEvent(TerminalMouseButton button, TerminalMouseButtonState state, QPointF position) {
    return _terminal->mouseInput(button, state, getCellOffset(position));
}

std::optional<QString> RenderTerminal::selectedText() const {
    if (!controller())
        return std::nullopt;
    const Buffer &buffer = _terminal->buffer();
    const std::optional<BufferRangeLine> range = controller()->selectionIn(buffer);
    if (!range)
        return std::nullopt;
    return QString::fromStdU32String(buffer.getText(range->normalized()));
}

void RenderTerminal::paint(QPainter &painter) { _paint(painter, nullptr, false); }

void RenderTerminal::paint(QPainter &painter, const QRegion &exposed, bool onScreen) {
    _paint(painter, &exposed, onScreen);
}

void RenderTerminal::_paint(QPainter &painter, const QRegion *exposed, bool onScreen) {
    if (_needsLayout)
        performLayout();
    const Buffer &buffer = _terminal->buffer();
    const int ringLength = buffer.height();
    if (ringLength == 0)
        return;
    const QSizeF cell = cellSize();
    const qreal ch = cell.height();
    // Row edges on whole device pixels, each row reaching the next one's top:
    // fractional line heights would otherwise leave unpainted seams.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Geometry g = _geometry(dpr);
    const int firstLine = g.firstLine;
    const int lastLine = g.lastLine;
    const qreal lineOffset = -g.scroll;
    auto rowTop = [&](int i) { return std::round((i * ch + lineOffset) * dpr) / dpr; };
    // Lines whose painting reaches the exposed part; the rest is clipped away anyway.
    // Only rows near the exposed box are looked at (a row beyond it by more than
    // its reach cannot touch it), so a small paint does not measure every row.
    // Likewise cells away from it are left out; those whose glyphs may reach it are drawn.
    int nearFirst = firstLine;
    int nearLast = lastLine;
    int fromColumn = 0;
    int toColumn = std::numeric_limits<int>::max();
    if (exposed && !exposed->isEmpty()) {
        const QRect box = exposed->boundingRect();
        const qreal reach = std::ceil(ch / 2) + 2;
        nearFirst = int(std::floor((box.top() - reach + g.scroll) / ch)) - 1;
        nearLast = int(std::ceil((box.bottom() + 1 + reach + g.scroll) / ch)) + 1;
        fromColumn = std::max(0, int(std::floor(box.left() / cell.width())) - kGlyphReachCells);
        toColumn = int(std::ceil((box.right() + 1) / cell.width())) + kGlyphReachCells;
    }
    auto reaches = [&](int i) {
        return !exposed || (i >= nearFirst && i <= nearLast && exposed->intersects(_rowFootprint(g, i)));
    };

    const int rows = lastLine - firstLine + 1;
    if (onScreen) {
        _rowStates(g, _rowScratch);
        if (!_shownValid || !(g == _shownGeometry) || _shown.size() != static_cast<std::size_t>(rows)) {
            _shown.assign(static_cast<std::size_t>(rows), ShownRow{});
            _shownGeometry = g;
            _shownValid = true;
        }
    }

    const bool blinkVisible = _blinkVisible();
    bool blink = false;
    for (int i = firstLine; i <= lastLine; ++i) {
        if (!reaches(i)) {
            if (onScreen)
                blink |= _shown[static_cast<std::size_t>(i - firstLine)].blink;
            continue;
        }
        const qreal t = rowTop(i);
        const bool lineBlinks = _painter.paintLine(painter, QPointF(0, t), *buffer.lines().get(i), blinkVisible,
                                                   rowTop(i + 1) - t, fromColumn, toColumn);
        blink |= lineBlinks;
        if (onScreen)
            _noteShownRow(g, i, *exposed, lineBlinks, blinkVisible);
    }
    // Blinking text that appears starts in its visible half.
    if (blink && !_blinkTimer.isActive()) {
        _blinkStartMs = _timings.nowMs();
        _blinkTimer.start();
    } else if (!blink && _blinkTimer.isActive()) {
        _blinkTimer.stop();
    }

    const int cursorLine = buffer.absoluteCursorY();
    if (cursorLine >= firstLine && cursorLine <= lastLine)
        _paintCursor(painter, QPointF(buffer.cursorX() * cell.width(), rowTop(cursorLine)));
    _paintSelection(painter, firstLine, lastLine, rowTop);
    _paintScrollIndicator(painter);
    if (onScreen) {
        const QRect indicator = _scrollIndicatorRect().toAlignedRect();
        if (indicator.isEmpty() || (QRegion(indicator) - *exposed).isEmpty())
            _shownIndicator = indicator;
        // Rows that changed while painting (the highlighter runs just before) or
        // were only partly exposed get a frame of their own.
        for (std::size_t r = 0; r < _shown.size(); ++r) {
            const BufferLine *line = buffer.lines().get(firstLine + int(r));
            if (!_shown[r].valid || _shown[r].state.revision != line->revision()) {
                markNeedsLayout();
                break;
            }
        }
    }
}

void RenderTerminal::_noteShownRow(const Geometry &g, int line, const QRegion &exposed, bool lineBlinks,
                                   bool blinkVisible) {
    ShownRow &shown = _shown[static_cast<std::size_t>(line - g.firstLine)];
    const RowState &now = _rowScratch[static_cast<std::size_t>(line - g.firstLine)];
    // A row painted over all it can reach shows its state whole
    // (QRegion::contains(QRect) asks for an overlap only); one painted
    // in part stays as right as it was only when it did not change.
    const bool blinkSame = !lineBlinks || shown.blinkVisible == blinkVisible;
    const bool same = shown.valid && shown.state == now && blinkSame;
    // A row whose changed columns were all painted shows its new state.
    shown.valid = same ||
                  (shown.valid && blinkSame && (QRegion(_changedArea(g, line, shown, now)) - exposed).isEmpty()) ||
                  (QRegion(_rowFootprint(g, line)) - exposed).isEmpty();
    if (!shown.valid || now.line->hasCombining()) {
        shown.words.clear();
    } else if (!same || shown.words.empty()) {
        const std::uint32_t *words = now.line->cellWords(_changedWords);
        shown.words.assign(words, words + static_cast<std::size_t>(now.line->length()) * BufferLine::kWordsPerCell);
    }
    shown.state = now;
    shown.blink = lineBlinks;
    shown.blinkVisible = blinkVisible;
}

void RenderTerminal::_paintCursor(QPainter &painter, QPointF at) {
    const Buffer &buffer = _terminal->buffer();
    const bool composing = !_composingText.isEmpty();
    if (composing)
        _paintComposingText(painter, at);
    if (!_terminal->cursorVisibleMode() && !composing)
        return;
    const BufferLine &line = *buffer.lines().get(buffer.absoluteCursorY());
    const int x = buffer.cursorX();
    const int cells = (x < line.length() && line.getWidth(x) == 2) ? 2 : 1;
    _painter.paintCursor(painter, at, _hasFocus, _cursorType, cells);
    // The text under a filled block stays readable.
    if (_hasFocus && _cursorType == TerminalCursorType::block && !composing)
        _painter.paintCellGlyph(painter, at, line, x, _painter.theme().background.rgba());
}

void RenderTerminal::_paintComposingText(QPainter &painter, QPointF at) {
    const TerminalStyle &style = _painter.textStyle();
    const QSizeF cell = cellSize();
    const QColor color =
        QColor::fromRgba(resolveForeground(_terminal->cursor().foreground, _painter.theme(), _painter.palette()));
    QFont font = style.toFont(false, false, true);
    QTextLayout layout(_composingText, font);
    layout.beginLayout();
    qreal y = at.y();
    bool first = true;
    const qreal boxWidth = _viewport->width();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const qreal x = first ? at.x() : 0;
        line.setLineWidth(std::max<qreal>(boxWidth - x, cell.width()));
        line.setPosition(QPointF(x, y + (cell.height() - line.height()) / 2));
        y += cell.height();
        first = false;
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal top = at.y() + i * cell.height();
        painter.fillRect(QRectF(line.x(), top, line.naturalTextWidth(), cell.height()), _painter.theme().background);
    }
    painter.setPen(color);
    layout.draw(&painter, QPointF(0, 0));
}

void RenderTerminal::_paintSelection(QPainter &painter, int firstLine, int lastLine,
                                     const std::function<qreal(int)> &rowTop) {
    if (!controller())
        return;
    const Buffer &buffer = _terminal->buffer();
    const std::optional<BufferRangeLine> range = controller()->selectionIn(buffer);
    if (!range)
        return;
    const QSizeF cell = cellSize();
    const QColor color = _painter.theme().selection;
    for (const BufferSegment &segment : range->toSegments()) {
        if (segment.line >= buffer.height() || segment.line > lastLine)
            break;
        if (segment.line < firstLine)
            continue;
        const int s = segment.start.value_or(0);
        const int e = segment.end.value_or(_terminal->width());
        if (e <= s)
            continue;
        painter.fillRect(QRectF(QPointF(s * cell.width(), rowTop(segment.line)),
                                QPointF(e * cell.width(), rowTop(segment.line + 1))),
                         color);
    }
}

void RenderTerminal::_paintScrollIndicator(QPainter &painter) {
    const QRectF thumb = _scrollIndicatorRect();
    if (thumb.isEmpty())
        return;
    QColor c = _painter.theme().foreground;
    c.setAlpha(90);
    painter.fillRect(thumb, c);
}

} // namespace tolvex::emu
