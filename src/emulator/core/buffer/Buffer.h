#pragma once

#include "emulator/core/Charset.h"
#include "emulator/core/CursorStyle.h"
#include "emulator/core/buffer/BufferLine.h"
#include "emulator/core/buffer/BufferRange.h"
#include "emulator/utils/IndexAwareCircularBuffer.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvex::emu {

class Terminal;

// One screen buffer: scroll-back and screen as one line ring (the screen is
// its last viewHeight() lines), a cursor, a scroll region, a saved cursor and
// the character sets. Reads the terminal's size, pen and modes.
class Buffer {
public:
    using LineRing = IndexAwareCircularBuffer<BufferLine>;

    Buffer(Terminal &terminal, int maxLines, bool isAltBuffer);
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;

    bool isAltBuffer() const { return _isAlt; }
    int maxLines() const { return _lines.maxLength(); }
    LineRing &lines() { return _lines; }
    const LineRing &lines() const { return _lines; }

    int viewWidth() const;
    int viewHeight() const;
    // Lines in the ring, scroll-back included.
    int height() const { return _lines.length(); }
    int scrollBack() const { return _lines.length() - viewHeight(); }

    // Cursor column 0 … width (width = pending wrap) and screen row.
    int cursorColumn() const { return _x; }
    int cursorRow() const { return _y; }
    // The column clamped to the screen: the pending-wrap position reads as the last column.
    int cursorX() const { return _x >= viewWidth() ? viewWidth() - 1 : _x; }
    int cursorY() const { return _y; }
    int absoluteCursorY() const { return _y + scrollBack(); }
    int marginTop() const { return _marginTop; }
    int marginBottom() const { return _marginBottom; }
    int absoluteMarginTop() const { return _marginTop + scrollBack(); }
    int absoluteMarginBottom() const { return _marginBottom + scrollBack(); }
    bool isInVerticalMargin() const { return _y >= _marginTop && _y <= _marginBottom; }
    BufferLine &currentLine() { return *_lines.get(absoluteCursorY()); }
    // Screen row r (0 … viewHeight() − 1).
    BufferLine &screenLine(int row) { return *_lines.get(scrollBack() + row); }
    const BufferLine &screenLine(int row) const { return *_lines.get(scrollBack() + row); }

    Charset &charset() { return _charset; }
    int savedCursorX() const { return _savedX; }
    int savedCursorY() const { return _savedY; }
    const CursorStyle &savedPen() const { return _savedPen; }

    void setCursorX(int x);
    void setCursorY(int y);
    void moveCursorX(int n);
    void moveCursorY(int n);
    void setCursor(int x, int y);
    void cursorGoForward();
    // The terminal has one cursor: switching buffers carries its position over.
    void takeCursorFrom(const Buffer &other) {
        _x = other._x;
        _y = other._y;
        _afterPrint = false;
    }
    void setVerticalMargins(int top, int bottom);
    void resetVerticalMargins();

    void writeChar(char32_t cp);
    // Writes printable ASCII (0x20-0x7E) code points: the hot path of output.
    void writeAsciiRun(const char32_t *text, std::size_t n);
    // Writes the printable ASCII at the start of text; returns the first other
    // code point. Defined in Terminal.h, for the parser to inline.
    inline const char32_t *writeAsciiPrefix(const char32_t *text, const char32_t *end);
    // Writes the code points from U+00A0 up at the start of text as
    // writeChar would; returns the first other code point, or the first
    // value that is no code point. CJK output is runs of these.
    const char32_t *writeNonAsciiPrefix(const char32_t *text, const char32_t *end);
    void index();
    void lineFeed();
    void reverseIndex();
    void scrollUp(int n);
    void scrollDown(int n);
    void insertLines(int n);
    void deleteLines(int n);
    void insertBlankChars(int n);
    void deleteChars(int n);
    void eraseChars(int n);
    void eraseLineFromCursor();
    void eraseLineToCursor();
    void eraseLine();
    void eraseDisplayFromCursor();
    void eraseDisplayToCursor();
    void eraseDisplay();
    void clearScrollback();
    void clear();
    // Blank screen, full margins, cursor home, saved cursor and character sets
    // as at start; the scroll-back stays.
    void reset();
    // DECALN: every cell an E in the default colours, margins reset, cursor home.
    void screenAlignment();
    void saveCursor();
    void restoreCursor();

    // Called by Terminal::resize before the terminal records the new size.
    // In the main buffer the cursor and the saved cursor stay with their
    // text through the height change and the reflow.
    void resize(int oldWidth, int oldHeight, int newWidth, int newHeight);

    // Text of a range (the whole ring when absent), lines joined by "\n"
    // except where a line continues a wrapped one.
    std::u32string getText(std::optional<BufferRangeLine> range = std::nullopt) const;
    std::string getTextUtf8(std::optional<BufferRangeLine> range = std::nullopt) const;
    std::optional<BufferRangeLine> getWordBoundary(CellOffset offset) const;
    // The logical line through a ring line: with the lines it wrapped onto and
    // those it continues, from column 0 to the end of the last one.
    std::optional<BufferRangeLine> getLineBoundary(int line) const;
    static bool isWordSeparator(char32_t cp);

    std::unique_ptr<CellAnchor> createAnchor(int x, int y);
    std::unique_ptr<CellAnchor> createAnchorFromOffset(CellOffset offset);

    std::string toString() const;

private:
    // Re-uses `spare` (a line released by the ring) when given, else one the ring keeps.
    std::unique_ptr<BufferLine> _newEmptyLine(int width = -1, std::unique_ptr<BufferLine> spare = nullptr);
    std::unique_ptr<BufferLine> _newBlankLine(std::unique_ptr<BufferLine> spare = nullptr);
    // Scroll-back lines keep only the cells they use; screen lines have the
    // full width. Called wherever lines cross between the two.
    void _toScrollBack(BufferLine &line);
    void _settleLines(int width, int height);
    const CursorStyle &_pen() const;
    bool _autoWrap() const;
    void _wrap();
    // Wraps first when a character w cells wide does not fit at the cursor.
    void _wrapFor(int w, int width);

    Terminal &_terminal;
    bool _isAlt;
    int _x = 0;
    int _y = 0;
    // A character was written and the cursor has not moved since: a combining
    // mark that follows belongs to it.
    bool _afterPrint = false;
    int _marginTop = 0;
    int _marginBottom = 0;
    int _savedX = 0;
    int _savedY = 0;
    CursorStyle _savedPen;
    Charset _charset;
    // Storage given up by lines going into the scroll-back and by re-used
    // lines, so that scrolling does not allocate.
    CellStoragePool _storage;
    LineRing _lines;
};

} // namespace tolvex::emu
