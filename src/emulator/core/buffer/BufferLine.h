#pragma once

#include "emulator/core/CellEncoding.h"
#include "emulator/core/CursorStyle.h"
#include "emulator/core/buffer/AsciiCells.h"
#include "emulator/core/buffer/CellAnchor.h"
#include "emulator/core/buffer/CellData.h"
#include "emulator/core/buffer/CellStoragePool.h"
#include "emulator/core/buffer/LineObjectPool.h"
#include "emulator/utils/IndexAwareCircularBuffer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::emu {

// One line of cells, four 32-bit words per cell: foreground, background,
// attribute flags, content. Storage grows in steps; only compact() shrinks it.
class BufferLine : public IndexedItem {
public:
    static constexpr int kWordsPerCell = CellWord::count;

    explicit BufferLine(int length);
    // Its storage comes from the pool.
    BufferLine(int length, CellStoragePool &pool);
    ~BufferLine();

    int length() const { return _length; }
    int capacity() const { return _capacity; }
    bool isWrapped = false;

    // Raw words of cell 0; cell i starts at words() + 4 * i. Valid for the
    // whole capacity. The keyword highlighter writes colour words through it
    // into cells that hold characters; a writer of other cells calls
    // noteWritten() with the end of what it wrote. Taking them for writing
    // counts as a change, and unpacks a packed line.
    std::uint32_t *words() {
        ++_revision;
        if (_form != Form::Mixed)
            _becomeMixed();
        return _words.get();
    }
    // The same, for a writer of printable ASCII (0x20-0x7E) in `pen` and
    // nothing else.
    std::uint32_t *wordsForText(const CursorStyle &pen) {
        ++_revision;
        // Coloured output makes a line Mixed at once; plain output takes this
        // branch, and a new line takes the pen of its first text, on every
        // line feed.
        if (_form != Form::Mixed) {
            if (_form == Form::Blank) {
                _form = Form::Plain;
                _plainPen = pen;
            } else if (_form != Form::Plain || !_isPlainPen(pen)) {
                _notePlain(pen, kAsciiText);
            }
        }
        return _words.get();
    }
    void noteWritten(int end) { _highWater = std::max(_highWater, end); }
    // The four words of each of the first length() cells: the line's own, or
    // for a packed line (see compact()) decoded into scratch.
    const std::uint32_t *cellWords(std::vector<std::uint32_t> &scratch) const;

    void getCellData(int i, CellData &out) const {
        if (_form == Form::Packed) [[unlikely]] {
            out = _packedCell(i);
            return;
        }
        const std::uint32_t *w = _words.get() + i * kWordsPerCell;
        out.foreground = w[CellWord::foreground];
        out.background = w[CellWord::background];
        out.flags = w[CellWord::flags];
        out.content = w[CellWord::content];
    }
    std::uint32_t getForeground(int i) const {
        if (_form == Form::Packed) [[unlikely]]
            return _packedCell(i).foreground;
        return _words[i * kWordsPerCell + CellWord::foreground];
    }
    std::uint32_t getBackground(int i) const {
        if (_form == Form::Packed) [[unlikely]]
            return _packedCell(i).background;
        return _words[i * kWordsPerCell + CellWord::background];
    }
    std::uint32_t getAttributes(int i) const {
        if (_form == Form::Packed) [[unlikely]]
            return _packedCell(i).flags;
        return _words[i * kWordsPerCell + CellWord::flags];
    }
    // These three forced in: with the packed case the compiler finds them
    // too large for the per-character writer, which reads a cell or two
    // before each write.
    [[gnu::always_inline]] std::uint32_t getContent(int i) const {
        if (_form == Form::Packed) [[unlikely]]
            return _packedCell(i).content;
        return _words[i * kWordsPerCell + CellWord::content];
    }
    [[gnu::always_inline]] char32_t getCodePoint(int i) const { return getContent(i) & CellContent::codePointMask; }
    [[gnu::always_inline]] int getWidth(int i) const {
        return static_cast<int>(getContent(i) >> CellContent::widthShift);
    }

    // Grows with every change of a cell, the length or the marks, and differs
    // between any two lines made: an unchanged revision means an unchanged line.
    std::uint64_t revision() const { return _revision; }

    void setCell(int i, const CursorStyle &pen, std::uint32_t content) {
        ++_revision;
        if (_form != Form::Mixed && !_keepsForm(pen, content))
            _notePlain(pen, content);
        if (!_combining.empty())
            clearCombining(i, i + 1);
        noteWritten(i + 1);
        std::uint32_t *w = _words.get() + i * kWordsPerCell;
        w[CellWord::foreground] = pen.foreground;
        w[CellWord::background] = pen.background;
        w[CellWord::flags] = pen.attrs;
        w[CellWord::content] = content;
    }
    void setCellData(int i, const CellData &c) {
        ++_revision;
        if (const CursorStyle pen{c.foreground, c.background, c.flags};
            _form != Form::Mixed && !_keepsForm(pen, c.content))
            _notePlain(pen, c.content);
        if (!_combining.empty())
            clearCombining(i, i + 1);
        noteWritten(i + 1);
        std::uint32_t *w = _words.get() + i * kWordsPerCell;
        w[CellWord::foreground] = c.foreground;
        w[CellWord::background] = c.background;
        w[CellWord::flags] = c.flags;
        w[CellWord::content] = c.content;
    }
    void eraseCell(int i, const CursorStyle &pen) { setCell(i, pen, 0); }

    void resize(int n);
    void eraseRange(int start, int end, const CursorStyle &pen);
    void insertCells(int start, int n, const CursorStyle &pen);
    void removeCells(int start, int n, const CursorStyle &pen);
    void copyFrom(const BufferLine &source, int sourceStart, int targetStart, int n);
    int getTrimmedLength(int columns) const;
    int getTrimmedLength() const { return getTrimmedLength(_length); }

    // The text of cells from … to − 1: empty cells between written ones read as
    // spaces, a wide character cut by `to` is left out, trailing blanks trimmed
    // unless trimRight is false (a line that wraps onto the next keeps them).
    std::u32string getText(int from = 0, int to = -1, bool trimRight = true) const;
    std::string toUtf8(int from = 0, int to = -1) const;

    // Zero-width characters (combining marks, joiners, variation selectors)
    // written after a character are kept with its cell, at most kMaxCombining.
    static constexpr std::size_t kMaxCombining = 8;
    void addCombining(int x, char32_t cp);
    // The marks of cell x, or null.
    const std::u32string *getCombining(int x) const;
    bool hasCombining() const { return !_combining.empty(); }
    void clearCombining(int from, int to);

    std::unique_ptr<CellAnchor> createAnchor(int x);
    const std::vector<CellAnchor *> &anchors() const { return _anchors; }

    // Called by the ring when the line leaves it: anchors report detached and
    // the line is blanked for re-use.
    void release();
    // Makes a released line a fresh empty line of the given length; storage
    // too small for it is swapped for one from the pool.
    void reuse(int length, CellStoragePool &pool);
    void reuse(int length);

    // The cells up to the last one whose four words are not all 0, a wide
    // character counted whole: what a line in the scroll-back keeps.
    int usedCells() const;
    // For a line that leaves the screen: the length becomes usedCells(); its
    // cells in use move into storage from the pool (none for a blank line)
    // and its former storage goes to the pool, unless that saves less than
    // half the storage. A line of more than a few cells of printable ASCII in
    // one pen (blank cells aside) is packed instead: one byte a cell, the pen
    // kept once. It reads as before; a change to its cells unpacks it.
    // Anchors keep their columns.
    // resize() to the screen's width gives the line back its blank cells.
    // A released line about to be re-used may be passed as `spare`: storage
    // of the right size is then swapped with it rather than through the pool.
    void compact(CellStoragePool &pool, BufferLine *spare = nullptr);

    static int capacityFor(int length);

    // Lines live side by side (see LineObjectPool).
    static void *operator new(std::size_t size) { return LineObjectPool::allocate(size); }
    static void operator delete(void *p) noexcept { LineObjectPool::release(p); }

private:
    friend class CellAnchor;

    // What the cells hold, so that a line leaving the screen knows without a
    // look at them whether it can be packed. Plain: every cell is blank (all
    // four words 0) or a printable ASCII character in _plainPen.
    enum class Form : std::uint8_t { Blank, Plain, Mixed, Packed };
    static constexpr std::uint32_t kAsciiText = CellContent::make(U'A', 1);

    static bool _isBlank(const CursorStyle &pen, std::uint32_t content) {
        return (content | pen.foreground | pen.background | pen.attrs) == 0;
    }
    static bool _isText(std::uint32_t content) { return AsciiCells::isPrintable(content - AsciiCells::kNarrow); }
    bool _isPlainPen(const CursorStyle &pen) const {
        return ((pen.foreground ^ _plainPen.foreground) | (pen.background ^ _plainPen.background) |
                (pen.attrs ^ _plainPen.attrs)) == 0;
    }
    // Whether a line that is not Mixed stays what it is with this cell
    // written (a packed one never does: its cells are not words).
    bool _keepsForm(const CursorStyle &pen, std::uint32_t content) const {
        return _form != Form::Packed &&
               (_isBlank(pen, content) || (_form == Form::Plain && _isText(content) && _isPlainPen(pen)));
    }
    // A cell is to be written in pen with content (kAsciiText standing for
    // any printable ASCII) into a line that is not Mixed.
    void _notePlain(const CursorStyle &pen, std::uint32_t content);
    void _becomeMixed() {
        if (_form == Form::Packed)
            _unpack(_length);
        _form = Form::Mixed;
    }
    // Cell i of a packed line. Out of line, so that the readers stay small
    // enough to be taken into the writers' loops.
    CellData _packedCell(int i) const;
    void _pack(CellStoragePool &pool, int used, BufferLine *spare);
    // Storage for `cells` cells, from the spare line when its storage suits,
    // else from the pool; _giveBack hands the line's former storage to the
    // same place.
    CellStorage _takeStorage(CellStoragePool &pool, int cells, BufferLine *spare);
    void _giveBack(CellStoragePool &pool, CellStorage old, BufferLine *spare);
    // Back to four words a cell, in storage of at least `cells` cells.
    void _unpack(int cells);
    void _grow(int cells);
    void _adopt(CellStorage storage);
    void _zero(int from, int to);
    void _shiftCombining(int from, int delta);

    // Beside isWrapped, so that a line object stays 112 bytes.
    Form _form = Form::Blank;
    std::unique_ptr<std::uint32_t[]> _words; // a packed line's: one byte a cell
    std::uint64_t _revision;
    CursorStyle _plainPen;
    int _capacity = 0;
    int _length = 0;
    // Cells from here on are zero: nothing was written there since the
    // storage was last cleared. Bounds the clearing of a re-used line and the
    // search for the cells a scroll-back line keeps.
    int _highWater = 0;
    std::vector<CellAnchor *> _anchors;
    struct Combining {
        int x;
        std::u32string marks;
    };
    std::vector<Combining> _combining; // sorted by column; empty for almost every line
};

} // namespace tolvex::emu
