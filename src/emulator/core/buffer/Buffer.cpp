#include "emulator/core/buffer/Buffer.h"

#include "emulator/core/Terminal.h"
#include "emulator/core/buffer/AsciiCells.h"
#include "emulator/core/buffer/Reflow.h"
#include "emulator/utils/UnicodeV11.h"
#include "emulator/utils/Utf8Decoder.h"

#include <algorithm>
#include <cstdint>

namespace tolvex::emu {

namespace {
int clampInt(long long v, int lo, int hi) { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }
} // namespace

Buffer::Buffer(Terminal &terminal, int maxLines, bool isAltBuffer)
    : _terminal(terminal), _isAlt(isAltBuffer), _lines(maxLines) {
    for (int i = 0; i < viewHeight(); ++i)
        _lines.push(_newEmptyLine());
    resetVerticalMargins();
}

int Buffer::viewWidth() const { return _terminal.width(); }
int Buffer::viewHeight() const { return _terminal.viewHeight(); }
const CursorStyle &Buffer::_pen() const { return _terminal.cursor(); }
bool Buffer::_autoWrap() const { return _terminal.autoWrapMode(); }

std::unique_ptr<BufferLine> Buffer::_newEmptyLine(int width, std::unique_ptr<BufferLine> spare) {
    if (width < 0)
        width = viewWidth();
    if (!spare)
        spare = _lines.takeSpare();
    if (spare) {
        spare->reuse(width, _storage);
        return spare;
    }
    return std::make_unique<BufferLine>(width, _storage);
}

void Buffer::_toScrollBack(BufferLine &line) { line.compact(_storage); }

void Buffer::_settleLines(int width, int height) {
    const int firstScreenLine = _lines.length() - height;
    for (int i = 0; i < firstScreenLine; ++i)
        _toScrollBack(*_lines.get(i));
    for (int i = std::max(firstScreenLine, 0); i < _lines.length(); ++i)
        _lines.get(i)->resize(width);
}

// Lines scrolled or inserted into the screen take the pen's colours, as erased
// cells do (the bce capability of the terminal type).
std::unique_ptr<BufferLine> Buffer::_newBlankLine(std::unique_ptr<BufferLine> spare) {
    auto line = _newEmptyLine(-1, std::move(spare));
    const CursorStyle &pen = _pen();
    if (pen.foreground != 0 || pen.background != 0 || pen.attrs != 0)
        line->eraseRange(0, line->length(), pen);
    return line;
}

void Buffer::setCursorX(int x) {
    _x = clampInt(x, 0, viewWidth() - 1);
    _afterPrint = false;
}
// A vertical move ends a pending wrap, as in every terminal: otherwise the next
// character would start a new line marked as continuing an unrelated one.
void Buffer::setCursorY(int y) {
    _y = clampInt(y, 0, viewHeight() - 1);
    _x = std::min(_x, viewWidth() - 1);
    _afterPrint = false;
}
// A move from the pending-wrap position starts from the last column, as in xterm.
void Buffer::moveCursorX(int n) {
    _x = clampInt(static_cast<long long>(cursorX()) + n, 0, viewWidth() - 1);
    _afterPrint = false;
}
// As in xterm, a move up stops at the top margin when it starts at or below
// it, and a move down at the bottom margin when it starts at or above it.
void Buffer::moveCursorY(int n) {
    const int top = n < 0 && _y >= _marginTop ? _marginTop : 0;
    const int bottom = n > 0 && _y <= _marginBottom ? _marginBottom : viewHeight() - 1;
    _y = clampInt(static_cast<long long>(_y) + n, top, bottom);
    _x = std::min(_x, viewWidth() - 1);
    _afterPrint = false;
}

void Buffer::setCursor(int x, int y) {
    if (_terminal.originMode())
        _y = clampInt(static_cast<long long>(y) + _marginTop, 0, _marginBottom);
    else
        _y = clampInt(y, 0, viewHeight() - 1);
    _x = clampInt(x, 0, viewWidth() - 1);
    _afterPrint = false;
}

void Buffer::cursorGoForward() { _x = std::min(_x + 1, viewWidth()); }

void Buffer::setVerticalMargins(int top, int bottom) {
    top = clampInt(top, 0, viewHeight() - 1);
    bottom = clampInt(bottom, 0, viewHeight() - 1);
    _marginTop = std::min(top, bottom);
    _marginBottom = std::max(top, bottom);
}

void Buffer::resetVerticalMargins() {
    _marginTop = 0;
    _marginBottom = viewHeight() - 1;
}

void Buffer::_wrap() {
    // With auto-wrap off the last column is written over and over.
    if (!_autoWrap()) {
        _x = viewWidth() - 1;
        return;
    }
    index();
    _x = 0;
    currentLine().isWrapped = true;
}

// A wide character that does not fit wraps whole, as remote programs expect.
inline void Buffer::_wrapFor(int w, int width) {
    if (_x < width && !(w == 2 && _x == width - 1))
        return;
    _wrap();
    _x = std::min(_x, width - w);
}

void Buffer::writeChar(char32_t cp) {
    cp = _charset.translate(cp);
    int w = UnicodeV11::wcwidth(cp);
    // A zero-width character takes no cell of its own: it stays with the
    // character just written (controls among them are dropped); after a
    // cursor movement there is none, and xterm drops the mark.
    if (w == 0) {
        if (cp >= 0xA0 && _x > 0 && _afterPrint) {
            BufferLine &line = currentLine();
            int target = std::min(_x, viewWidth()) - 1;
            if (target > 0 && line.getContent(target) == 0 && line.getWidth(target - 1) == 2)
                --target;
            if (line.getContent(target) != 0)
                line.addCombining(target, cp);
        }
        return;
    }
    const int width = viewWidth();
    if (w == 2 && width < 2)
        w = 1;
    _wrapFor(w, width);
    BufferLine &line = currentLine();
    const CursorStyle &pen = _pen();
    // Overwriting the second half of a wide character blanks its first half.
    if (_x > 0 && line.getWidth(_x - 1) == 2)
        line.eraseCell(_x - 1, pen);
    if (_terminal.insertMode())
        line.insertCells(_x, w, pen);
    line.setCell(_x, pen, CellContent::make(cp, static_cast<std::uint32_t>(w)));
    _afterPrint = true;
    ++_x;
    if (w == 2) {
        line.setCell(_x, pen, 0);
        ++_x;
    }
}

const char32_t *Buffer::writeNonAsciiPrefix(const char32_t *text, const char32_t *end) {
    const int width = viewWidth();
    const CursorStyle &pen = _pen();
    const bool plainCells = !_terminal.insertMode() && width >= 2;
    const std::uint8_t *const bmp = UnicodeV11::bmpTable();
    const auto isRunChar = [](char32_t c) { return c >= 0xA0 && UnicodeV11::isCodePoint(c); };
    const auto widthOf = [bmp](char32_t c) { return c < 0x10000 ? int{bmp[c]} : UnicodeV11::astralWidth(c); };
    while (text < end && isRunChar(*text)) {
        char32_t cp = *text;
        int w = widthOf(cp);
        if (w == 0 || !plainCells) {
            writeChar(cp);
            ++text;
            continue;
        }
        _wrapFor(w, width);
        // The characters that fit on this line go straight into its cells, as
        // writeChar would put them one by one. None of them is ASCII, so the
        // line is Mixed from the first. Only the first can land on the second
        // half of a wide character: after that its left neighbour is one of
        // these.
        BufferLine &line = currentLine();
        if (_x > 0 && line.getWidth(_x - 1) == 2)
            line.eraseCell(_x - 1, pen);
        std::uint32_t *const words = line.words();
        const int from = _x;
        int x = _x;
        while (true) {
            std::uint32_t *c = words + static_cast<std::size_t>(x) * BufferLine::kWordsPerCell;
            c[CellWord::foreground] = pen.foreground;
            c[CellWord::background] = pen.background;
            c[CellWord::flags] = pen.attrs;
            c[CellWord::content] = CellContent::make(cp, static_cast<std::uint32_t>(w));
            if (w == 2) {
                std::uint32_t *second = c + BufferLine::kWordsPerCell;
                second[CellWord::foreground] = pen.foreground;
                second[CellWord::background] = pen.background;
                second[CellWord::flags] = pen.attrs;
                second[CellWord::content] = 0;
            }
            x += w;
            ++text;
            if (text == end || !isRunChar(*text))
                break;
            cp = *text;
            w = widthOf(cp);
            // A mark goes through writeChar; a character that does not fit wraps first.
            if (w == 0 || x + w > width)
                break;
        }
        line.noteWritten(x);
        if (line.hasCombining())
            line.clearCombining(from, x);
        _x = x;
        _afterPrint = true;
    }
    return text;
}

void Buffer::writeAsciiRun(const char32_t *text, std::size_t n) {
    const int width = viewWidth();
    const CursorStyle pen = _pen();
    const AsciiCells cells(pen);
    const bool translate = !_charset.isAscii();
    // Set after the loop, where a wrap (a cursor movement) no longer clears it.
    const bool writes = n > 0;
    while (n > 0) {
        if (_x >= width)
            _wrap();
        BufferLine &line = currentLine();
        if (_x > 0 && line.getWidth(_x - 1) == 2)
            line.eraseCell(_x - 1, pen);
        const std::size_t k = std::min<std::size_t>(n, static_cast<std::size_t>(width - _x));
        if (_terminal.insertMode())
            line.insertCells(_x, static_cast<int>(k), pen);
        std::uint32_t *w = (translate ? line.words() : line.wordsForText(pen)) +
                           static_cast<std::size_t>(_x) * BufferLine::kWordsPerCell;
        if (translate) {
            for (std::size_t i = 0; i < k; ++i, w += BufferLine::kWordsPerCell)
                cells.write(w, Charset::decSpecialGraphics(text[i]));
        } else {
            for (std::size_t i = 0; i < k; ++i, w += BufferLine::kWordsPerCell)
                cells.write(w, text[i]);
        }
        line.noteWritten(_x + static_cast<int>(k));
        if (line.hasCombining())
            line.clearCombining(_x, _x + static_cast<int>(k));
        _x += static_cast<int>(k);
        text += k;
        n -= k;
    }
    if (writes)
        _afterPrint = true;
}

void Buffer::index() {
    _afterPrint = false;
    if (isInVerticalMargin()) {
        if (_y < _marginBottom) {
            ++_y;
        } else if (!_isAlt && _marginTop == 0) {
            // The top row becomes the newest scroll-back line (unless a full
            // ring with no scroll-back drops it). It is compacted first, so
            // that its storage and that of the line re-used for the new row
            // change places without the pool in between.
            std::unique_ptr<BufferLine> spare = _lines.takeSpare();
            if (!(_lines.isFull() && scrollBack() == 0))
                _lines.get(scrollBack())->compact(_storage, spare.get());
            _lines.insert(absoluteMarginBottom() + 1, _newBlankLine(std::move(spare)));
        } else {
            scrollUp(1);
        }
        return;
    }
    // Below the scroll region the cursor moves down but the screen never scrolls.
    if (_y < viewHeight() - 1)
        ++_y;
}

void Buffer::lineFeed() {
    index();
    if (_terminal.lineFeedMode())
        _x = 0;
}

void Buffer::reverseIndex() {
    _afterPrint = false;
    if (isInVerticalMargin() && _y == _marginTop)
        scrollDown(1);
    else if (_y > 0)
        --_y;
}

void Buffer::scrollUp(int n) {
    const int top = absoluteMarginTop();
    const int bottom = absoluteMarginBottom();
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0)
        return;
    for (int i = top; i <= bottom; ++i) {
        if (i <= bottom - n)
            _lines.set(i, _lines.take(i + n));
        else
            _lines.set(i, _newBlankLine());
    }
}

void Buffer::scrollDown(int n) {
    const int top = absoluteMarginTop();
    const int bottom = absoluteMarginBottom();
    n = std::clamp(n, 0, bottom - top + 1);
    if (n == 0)
        return;
    for (int i = bottom; i >= top; --i) {
        if (i >= top + n)
            _lines.set(i, _lines.take(i - n));
        else
            _lines.set(i, _newBlankLine());
    }
}

void Buffer::insertLines(int n) {
    if (!isInVerticalMargin())
        return;
    _x = 0;
    _afterPrint = false;
    const int cursor = absoluteCursorY();
    const int bottom = absoluteMarginBottom();
    const int k = bottom - cursor + 1;
    n = std::clamp(n, 0, k);
    const int m = k - n;
    for (int j = 0; j < m; ++j) {
        const int d = bottom - j;
        _lines.set(d, _lines.take(d - n));
    }
    for (int j = 0; j < n; ++j)
        _lines.set(cursor + j, _newBlankLine());
}

void Buffer::deleteLines(int n) {
    if (!isInVerticalMargin())
        return;
    _x = 0;
    _afterPrint = false;
    const int cursor = absoluteCursorY();
    const int bottom = absoluteMarginBottom();
    const int k = bottom - cursor + 1;
    n = std::clamp(n, 0, k);
    for (int i = 0; i < k - n; ++i)
        _lines.set(cursor + i, _lines.take(cursor + i + n));
    for (int i = 0; i < n; ++i)
        _lines.set(bottom - i, _newBlankLine());
}

void Buffer::insertBlankChars(int n) { currentLine().insertCells(_x, std::clamp(n, 0, viewWidth()), _pen()); }

void Buffer::deleteChars(int n) {
    const int x = std::clamp(_x, 0, viewWidth());
    currentLine().removeCells(x, std::clamp(n, 0, viewWidth() - x), _pen());
}

void Buffer::eraseChars(int n) { currentLine().eraseRange(_x, _x + std::clamp(n, 0, viewWidth()), _pen()); }

void Buffer::eraseLineFromCursor() {
    BufferLine &line = currentLine();
    line.isWrapped = false;
    line.eraseRange(cursorX(), viewWidth(), _pen());
}

void Buffer::eraseLineToCursor() {
    BufferLine &line = currentLine();
    line.isWrapped = false;
    line.eraseRange(0, cursorX() + 1, _pen());
}

void Buffer::eraseLine() {
    BufferLine &line = currentLine();
    line.isWrapped = false;
    line.eraseRange(0, viewWidth(), _pen());
}

void Buffer::eraseDisplayFromCursor() {
    eraseLineFromCursor();
    for (int i = absoluteCursorY() + 1; i < _lines.length(); ++i) {
        BufferLine &line = *_lines.get(i);
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), _pen());
    }
}

void Buffer::eraseDisplayToCursor() {
    eraseLineToCursor();
    for (int r = 0; r < _y; ++r) {
        BufferLine &line = screenLine(r);
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), _pen());
    }
}

void Buffer::eraseDisplay() {
    clear();
    for (int r = 0; r < viewHeight(); ++r) {
        BufferLine &line = screenLine(r);
        line.isWrapped = false;
        line.eraseRange(0, viewWidth(), _pen());
    }
}

void Buffer::clearScrollback() {
    if (_lines.length() > viewHeight())
        _lines.trimStart(_lines.length() - viewHeight());
}

void Buffer::clear() {
    _lines.clear();
    for (int i = 0; i < viewHeight(); ++i)
        _lines.push(_newEmptyLine());
    _x = 0;
    _y = 0;
    _afterPrint = false;
}

void Buffer::reset() {
    const CursorStyle plain;
    for (int r = 0; r < viewHeight(); ++r) {
        BufferLine &line = screenLine(r);
        line.isWrapped = false;
        line.eraseRange(0, line.length(), plain);
    }
    resetVerticalMargins();
    _x = 0;
    _y = 0;
    _afterPrint = false;
    _savedX = 0;
    _savedY = 0;
    _savedPen = plain;
    _charset = Charset();
}

void Buffer::screenAlignment() {
    resetVerticalMargins();
    const CursorStyle plain;
    for (int r = 0; r < viewHeight(); ++r) {
        BufferLine &line = screenLine(r);
        line.isWrapped = false;
        for (int x = 0; x < viewWidth(); ++x)
            line.setCell(x, plain, CellContent::make(U'E', 1));
    }
    _x = 0;
    _y = 0;
    _afterPrint = false;
}

void Buffer::saveCursor() {
    _savedX = _x;
    _savedY = _y;
    _savedPen = _pen();
    _charset.save();
}

void Buffer::restoreCursor() {
    _afterPrint = false;
    _x = std::clamp(_savedX, 0, viewWidth());
    _y = std::clamp(_savedY, 0, viewHeight() - 1);
    _terminal.cursor() = _savedPen;
    _charset.restore();
}

void Buffer::resize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    // The remote side writes at the cursor's place in its text, wherever the
    // text moves: the cursor, and the saved one that returns after a
    // full-screen program, are carried by anchors on their lines.
    std::unique_ptr<CellAnchor> cursor;
    std::unique_ptr<CellAnchor> saved;
    if (!_isAlt) {
        cursor = currentLine().createAnchor(_x);
        saved = screenLine(std::clamp(_savedY, 0, oldHeight - 1)).createAnchor(std::clamp(_savedX, 0, oldWidth));
    }
    if (newHeight > oldHeight) {
        for (int i = 0; i < newHeight - oldHeight; ++i) {
            if (_lines.length() < newHeight)
                _lines.push(_newEmptyLine(oldWidth));
            else
                ++_y;
        }
    } else if (newHeight < oldHeight) {
        for (int i = 0; i < oldHeight - newHeight; ++i) {
            if (_y > newHeight - 1)
                --_y;
            else
                _lines.recycle(_lines.removeLast());
        }
    }
    _afterPrint = false;
    if (_isAlt || newWidth == oldWidth) {
        _settleLines(newWidth, newHeight);
    } else {
        std::vector<std::unique_ptr<BufferLine>> taken;
        taken.reserve(static_cast<std::size_t>(_lines.length()));
        for (int i = 0; i < _lines.length(); ++i)
            taken.push_back(_lines.take(i));
        auto result = Reflow::reflow(
            std::move(taken), oldWidth, newWidth, [this](int w) { return _newEmptyLine(w); },
            [this](std::unique_ptr<BufferLine> l) { _lines.recycle(std::move(l)); },
            static_cast<std::size_t>(_lines.maxLength()), {cursor.get(), saved.get()});
        while (static_cast<int>(result.size()) < newHeight)
            result.push_back(_newEmptyLine(newWidth));
        _lines.replaceWith(std::move(result));
    }
    if (cursor && cursor->attached()) {
        int row = cursor->y() - (_lines.length() - newHeight);
        // Text that grew below the cursor would push it off the screen: the
        // bottom lines give way, as when the screen gets shorter. Not while a
        // full-screen program runs: this cursor is not the one in use then.
        while (row < 0 && _lines.length() > newHeight && !_terminal.isUsingAltBuffer()) {
            _lines.recycle(_lines.removeLast());
            ++row;
        }
        _y = std::clamp(row, 0, newHeight - 1);
        _x = std::clamp(cursor->x, 0, newWidth);
    } else {
        _x = std::clamp(_x, 0, newWidth - 1);
        _y = std::clamp(_y, 0, newHeight - 1);
    }
    if (saved && saved->attached()) {
        _savedY = std::clamp(saved->y() - (_lines.length() - newHeight), 0, newHeight - 1);
        _savedX = std::clamp(saved->x, 0, newWidth);
    }
    if (!_isAlt && newWidth != oldWidth)
        _settleLines(newWidth, newHeight);
}

std::u32string Buffer::getText(std::optional<BufferRangeLine> range) const {
    BufferRangeLine r =
        range ? range->normalized() : BufferRangeLine{{0, 0}, {viewWidth(), std::max(0, _lines.length() - 1)}};
    std::u32string out;
    const int first = r.begin.y;
    for (const BufferSegment &seg : r.toSegments()) {
        if (seg.line < 0 || seg.line >= _lines.length())
            continue;
        const BufferLine &line = *_lines.get(seg.line);
        if (seg.line != first && seg.line != 0 && !line.isWrapped)
            out.push_back(U'\n');
        // Blanks before a wrap are real text of the logical line.
        const bool continues = !seg.end && seg.line + 1 < _lines.length() && _lines.get(seg.line + 1)->isWrapped;
        out += line.getText(seg.start.value_or(0), seg.end.value_or(-1), !continues);
        // A scroll-back line no longer stores its trailing blanks; before a wrap they are text.
        const int unstored = viewWidth() - std::max(line.length(), seg.start.value_or(0));
        if (continues && unstored > 0)
            out.append(static_cast<std::size_t>(unstored), U' ');
    }
    return out;
}

std::string Buffer::getTextUtf8(std::optional<BufferRangeLine> range) const { return toUtf8(getText(range)); }

bool Buffer::isWordSeparator(char32_t cp) {
    switch (cp) {
    case 0:
    case 32:
    case 46:
    case 58:
    case 45:
    case 92:
    case 34:
    case 42:
    case 43:
    case 47: return true;
    default: return false;
    }
}

std::optional<BufferRangeLine> Buffer::getWordBoundary(CellOffset offset) const {
    if (offset.y < 0 || offset.y >= _lines.length())
        return std::nullopt;
    const BufferLine &line = *_lines.get(offset.y);
    // Past the cells a scroll-back line stores there are only blanks.
    if (line.length() < viewWidth() && offset.x >= line.length())
        return std::nullopt;
    const int width = std::min(viewWidth(), line.length());
    int start = std::clamp(offset.x, 0, width);
    while (start > 0 && !isWordSeparator(line.getCodePoint(start - 1)))
        --start;
    int end = std::clamp(offset.x, 0, width);
    while (end < width && !isWordSeparator(line.getCodePoint(end)))
        ++end;
    if (start == end)
        return std::nullopt;
    return BufferRangeLine{{start, offset.y}, {end, offset.y}};
}

std::optional<BufferRangeLine> Buffer::getLineBoundary(int line) const {
    if (line < 0 || line >= _lines.length())
        return std::nullopt;
    int first = line;
    while (first > 0 && _lines.get(first)->isWrapped)
        --first;
    int last = line;
    while (last + 1 < _lines.length() && _lines.get(last + 1)->isWrapped)
        ++last;
    return BufferRangeLine{{0, first}, {viewWidth(), last}};
}

std::unique_ptr<CellAnchor> Buffer::createAnchor(int x, int y) { return _lines[y].createAnchor(x); }

std::unique_ptr<CellAnchor> Buffer::createAnchorFromOffset(CellOffset offset) {
    if (_lines.length() == 0) {
        // A line that is not in the ring: the anchor is never attached. The
        // anchor outlives nothing here, so it is returned already detached.
        BufferLine loose(viewWidth());
        auto a = loose.createAnchor(0);
        return a;
    }
    const int y = std::clamp(offset.y, 0, _lines.length() - 1);
    const int x = std::clamp(offset.x, 0, viewWidth() - 1);
    return _lines.get(y)->createAnchor(x);
}

std::string Buffer::toString() const {
    const int digits = static_cast<int>(std::to_string(_lines.length()).size());
    std::string out;
    for (int i = 0; i < _lines.length(); ++i) {
        std::string idx = std::to_string(i);
        out += std::string(static_cast<std::size_t>(digits) - idx.size(), ' ') + idx + ": |" + _lines.get(i)->toUtf8() +
               "|";
        if (_lines.get(i)->isWrapped)
            out += " (\u23CE)";
        out += "\n";
    }
    return out;
}

} // namespace tolvex::emu
