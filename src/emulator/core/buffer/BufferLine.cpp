#include "emulator/core/buffer/BufferLine.h"

#include "emulator/utils/Utf8Decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex::emu {

namespace {
constexpr int W = BufferLine::kWordsPerCell;

void storeCell(std::uint32_t *w, const CellData &c) {
    w[CellWord::foreground] = c.foreground;
    w[CellWord::background] = c.background;
    w[CellWord::flags] = c.flags;
    w[CellWord::content] = c.content;
}
} // namespace

// Line objects lie side by side in the ring's walk; a larger one costs every line feed.
static_assert(sizeof(void *) != 8 || sizeof(BufferLine) <= 112);

int BufferLine::capacityFor(int length) {
    if (length <= 64)
        return 64;
    if (length <= 128)
        return 128;
    if (length <= 255)
        return 256;
    return 256 + (length - 256 + 31) / 32 * 32;
}

namespace {
// Each line starts its revisions in a range of its own.
std::atomic<std::uint64_t> nextLineRevision{0};
} // namespace

BufferLine::BufferLine(int length)
    : _revision(nextLineRevision.fetch_add(std::uint64_t(1) << 32, std::memory_order_relaxed)),
      _capacity(capacityFor(std::max(length, 0))), _length(std::max(length, 0)) {
    _words = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(_capacity) * W);
}

BufferLine::BufferLine(int length, CellStoragePool &pool)
    : _revision(nextLineRevision.fetch_add(std::uint64_t(1) << 32, std::memory_order_relaxed)),
      _length(std::max(length, 0)) {
    _adopt(pool.take(capacityFor(_length)));
}

void BufferLine::_adopt(CellStorage storage) {
    _words = std::move(storage.words);
    _capacity = storage.capacity;
    _zero(0, std::min(storage.dirty, storage.capacity));
    _highWater = 0;
    _form = Form::Blank;
}

BufferLine::~BufferLine() {
    for (CellAnchor *a : _anchors)
        a->_line = nullptr;
}

void BufferLine::release() {
    for (CellAnchor *a : _anchors)
        a->_line = nullptr;
    _anchors.clear();
}

void BufferLine::reuse(int length, CellStoragePool &pool) {
    length = std::max(length, 0);
    if (length > _capacity) {
        pool.give(CellStorage{std::move(_words), _capacity, std::min(_highWater, _capacity)});
        _adopt(pool.take(capacityFor(length)));
    }
    reuse(length);
}

void BufferLine::reuse(int length) {
    ++_revision;
    _combining.clear();
    length = std::max(length, 0);
    if (length > _capacity) {
        _capacity = capacityFor(length);
        _words = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(_capacity) * W);
    } else {
        _zero(0, std::min(_highWater, _capacity));
    }
    _length = length;
    _highWater = 0;
    _form = Form::Blank;
    isWrapped = false;
}

void BufferLine::_zero(int from, int to) {
    if (to > from)
        std::memset(_words.get() + static_cast<std::size_t>(from) * W, 0,
                    static_cast<std::size_t>(to - from) * W * sizeof(std::uint32_t));
}

void BufferLine::_grow(int cells) {
    const int cap = capacityFor(cells);
    auto fresh = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(cap) * W);
    const int kept = std::min(_highWater, _capacity);
    if (kept > 0)
        std::memcpy(fresh.get(), _words.get(), static_cast<std::size_t>(kept) * W * sizeof(std::uint32_t));
    _words = std::move(fresh);
    _capacity = cap;
}

int BufferLine::usedCells() const {
    // Packed from its used cells, the last of them a character.
    if (_form == Form::Packed)
        return _length;
    const std::uint32_t *base = _words.get();
    int used = std::min({_length, _capacity, _highWater});
    // Four cells at a time: a line of a few characters leaves the screen with
    // hundreds of blank cells, on every line feed of fast output.
    while (used >= 4) {
        const std::uint32_t *w = base + static_cast<std::size_t>(used - 4) * W;
        std::uint32_t any = 0;
        for (int k = 0; k < 4 * W; ++k)
            any |= w[k];
        if (any != 0)
            break;
        used -= 4;
    }
    while (used > 0) {
        const std::uint32_t *w = base + static_cast<std::size_t>(used - 1) * W;
        if ((w[CellWord::foreground] | w[CellWord::background] | w[CellWord::flags] | w[CellWord::content]) != 0)
            break;
        --used;
    }
    // A wide character keeps its second cell, so its text is never cut.
    if (used > 0 && getWidth(used - 1) == 2 && used < _length)
        ++used;
    return used;
}

CellStorage BufferLine::_takeStorage(CellStoragePool &pool, int cells, BufferLine *spare) {
    if (spare && spare->_words && CellStoragePool::suits(spare->_capacity, cells)) {
        CellStorage s{std::move(spare->_words), spare->_capacity, std::min(spare->_highWater, spare->_capacity)};
        spare->_capacity = 0;
        spare->_highWater = 0;
        return s;
    }
    return pool.take(cells);
}

void BufferLine::_giveBack(CellStoragePool &pool, CellStorage old, BufferLine *spare) {
    // The spare gave its storage up to this line: it takes this line's, whose
    // written cells its re-use clears.
    if (spare && !spare->_words) {
        spare->_words = std::move(old.words);
        spare->_capacity = old.capacity;
        spare->_highWater = old.dirty;
        return;
    }
    pool.give(std::move(old));
}

void BufferLine::compact(CellStoragePool &pool, BufferLine *spare) {
    if (_form == Form::Packed)
        return;
    const int used = usedCells();
    if (!_combining.empty())
        clearCombining(used, _length);
    // Up to kStep cells a copy takes no more room than packed bytes, and less time.
    if (_form == Form::Plain && used > CellStoragePool::kStep) {
        _pack(pool, used, spare);
        return;
    }
    if (used == _length && _capacity - used < CellStoragePool::kStep)
        return;
    // A copy that would save less than half the storage costs output more
    // than it saves (long lines of fast output): the line keeps its storage.
    // Cells past `used` are already zero, and the high-water mark stays, as
    // cells beyond the old length may still hold what a shorter resize hid.
    if (used * 2 > _capacity) {
        ++_revision;
        _length = used;
        return;
    }
    CellStorage old{std::move(_words), _capacity, std::min(_highWater, _capacity)};
    CellStorage kept = _takeStorage(pool, used, spare);
    _words = std::move(kept.words);
    _capacity = kept.capacity;
    if (used > 0)
        std::memcpy(_words.get(), old.words.get(), static_cast<std::size_t>(used) * W * sizeof(std::uint32_t));
    _zero(used, std::min(kept.dirty, kept.capacity));
    _length = used;
    _highWater = used;
    _giveBack(pool, std::move(old), spare);
}

void BufferLine::_pack(CellStoragePool &pool, int used, BufferLine *spare) {
    constexpr int kBytesPerCell = W * sizeof(std::uint32_t);
    const int cells = (used + kBytesPerCell - 1) / kBytesPerCell;
    CellStorage kept = _takeStorage(pool, cells, spare);
    auto *out = reinterpret_cast<std::uint8_t *>(kept.words.get());
    const std::uint32_t *in = _words.get();
    int i = 0;
#if defined(__SSE2__)
    // The content word of sixteen cells at a time, each 0 or a narrow
    // character below 0x80: its low byte is the character.
    const __m128i low = _mm_set1_epi32(0x7F);
    const auto contents = [&](int at) {
        const auto *v = reinterpret_cast<const __m128i *>(in + static_cast<std::size_t>(at) * W);
        const __m128i a = _mm_unpackhi_epi32(_mm_loadu_si128(v), _mm_loadu_si128(v + 1));
        const __m128i b = _mm_unpackhi_epi32(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3));
        return _mm_and_si128(_mm_unpackhi_epi64(a, b), low);
    };
    for (; i + 16 <= used; i += 16) {
        const __m128i lo = _mm_packs_epi32(contents(i), contents(i + 4));
        const __m128i hi = _mm_packs_epi32(contents(i + 8), contents(i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < used; ++i)
        out[i] = static_cast<std::uint8_t>(in[static_cast<std::size_t>(i) * W + CellWord::content] & 0x7F);
    // Bytes after the last are zero, as cells after the high-water mark are.
    const int dirty = std::max(cells, std::min(kept.dirty, kept.capacity));
    std::memset(out + used, 0, static_cast<std::size_t>(dirty * kBytesPerCell - used));
    _giveBack(pool, CellStorage{std::move(_words), _capacity, std::min(_highWater, _capacity)}, spare);
    _words = std::move(kept.words);
    _capacity = kept.capacity;
    _length = used;
    _highWater = cells;
    _form = Form::Packed;
}

void BufferLine::_notePlain(const CursorStyle &pen, std::uint32_t content) {
    if (_form == Form::Packed)
        _unpack(_length);
    if (_isBlank(pen, content))
        return;
    if (!_isText(content)) {
        _form = Form::Mixed;
    } else if (_form == Form::Blank) {
        _form = Form::Plain;
        _plainPen = pen;
    } else if (!_isPlainPen(pen)) {
        _form = Form::Mixed;
    }
}

void BufferLine::_unpack(int cells) {
    const int cap = capacityFor(std::max(cells, _length));
    auto full = std::make_unique<std::uint32_t[]>(static_cast<std::size_t>(cap) * W);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(_words.get());
    for (int i = 0; i < _length; ++i) {
        if (bytes[i] != 0)
            storeCell(
                full.get() + static_cast<std::size_t>(i) * W,
                CellData{_plainPen.foreground, _plainPen.background, _plainPen.attrs, CellContent::make(bytes[i], 1)});
    }
    _words = std::move(full);
    _capacity = cap;
    _highWater = _length;
    _form = Form::Plain;
}

CellData BufferLine::_packedCell(int i) const {
    const std::uint8_t b = i < _length ? reinterpret_cast<const std::uint8_t *>(_words.get())[i] : 0;
    if (b == 0)
        return {};
    return CellData{_plainPen.foreground, _plainPen.background, _plainPen.attrs, CellContent::make(b, 1)};
}

const std::uint32_t *BufferLine::cellWords(std::vector<std::uint32_t> &scratch) const {
    if (_form != Form::Packed)
        return _words.get();
    scratch.assign(static_cast<std::size_t>(_length) * W, 0);
    for (int i = 0; i < _length; ++i) {
        CellData c;
        getCellData(i, c);
        storeCell(scratch.data() + static_cast<std::size_t>(i) * W, c);
    }
    return scratch.data();
}

void BufferLine::resize(int n) {
    ++_revision;
    n = std::max(n, 0);
    if (_form == Form::Packed)
        _unpack(n);
    if (n == _length)
        return;
    if (n > _capacity)
        _grow(n);
    if (n > _length) {
        // Cells that come back into view start empty, so text that was cut or
        // erased earlier never reappears.
        _zero(_length, std::min(n, _highWater));
    }
    if (n < _length && !_combining.empty())
        clearCombining(n, _length);
    _length = n;
    for (CellAnchor *a : _anchors) {
        if (a->x > n)
            a->x = n;
    }
}

void BufferLine::eraseRange(int start, int end, const CursorStyle &pen) {
    ++_revision;
    start = std::max(start, 0);
    if (start > 0 && start - 1 < _length && getWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    end = std::min(end, _length);
    if (start >= end)
        return;
    if (!_isBlank(pen, 0)) {
        // What eraseCell does to each cell, the line's form and marks seen to once.
        if (_form != Form::Mixed)
            _becomeMixed();
        if (!_combining.empty())
            clearCombining(start, end);
        noteWritten(end);
        std::uint32_t *w = _words.get() + static_cast<std::size_t>(start) * W;
#if defined(__SSE2__)
        const __m128i cell = _mm_setr_epi32(static_cast<int>(pen.foreground), static_cast<int>(pen.background),
                                            static_cast<int>(pen.attrs), 0);
        for (int i = start; i < end; ++i, w += W)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w), cell);
#else
        for (int i = start; i < end; ++i, w += W)
            storeCell(w, CellData{pen.foreground, pen.background, pen.attrs, 0});
#endif
        return;
    }
    // A blank cell is four zero words, and cells from the high-water mark on
    // already are: erasing to the end of the line (after nearly every line
    // of coloured output) clears only what was written, and the mark comes
    // down, so that the line leaves the screen and is re-used as cheaply as
    // one that was never written that far.
    if (_form == Form::Packed)
        _unpack(_length);
    if (!_combining.empty())
        clearCombining(start, end);
    _zero(start, std::min(end, _highWater));
    if (end >= _highWater)
        _highWater = std::min(_highWater, start);
}

void BufferLine::insertCells(int start, int n, const CursorStyle &pen) {
    ++_revision;
    if (_form == Form::Packed)
        _unpack(_length);
    start = std::max(start, 0);
    if (start > 0 && start - 1 < _length && getWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    if (start >= _length || n <= 0)
        return;
    n = std::min(n, _length - start);
    if (start + n < _length)
        std::memmove(_words.get() + static_cast<std::size_t>(start + n) * W,
                     _words.get() + static_cast<std::size_t>(start) * W,
                     static_cast<std::size_t>(_length - n - start) * W * sizeof(std::uint32_t));
    noteWritten(std::min(_highWater + n, _length));
    if (!_combining.empty())
        _shiftCombining(start, n);
    for (int i = start; i < start + n; ++i)
        eraseCell(i, pen);
    if (getWidth(_length - 1) == 2)
        eraseCell(_length - 1, pen);
    for (std::size_t k = 0; k < _anchors.size();) {
        CellAnchor *a = _anchors[k];
        if (a->x >= start + n) {
            a->x += n;
            if (a->x >= _length) {
                a->dispose(); // removes it from _anchors
                continue;
            }
        }
        ++k;
    }
}

void BufferLine::removeCells(int start, int n, const CursorStyle &pen) {
    ++_revision;
    if (_form == Form::Packed)
        _unpack(_length);
    start = std::max(start, 0);
    if (start >= _length || n <= 0)
        return;
    n = std::min(n, _length - start);
    if (start + n < _length)
        std::memmove(_words.get() + static_cast<std::size_t>(start) * W,
                     _words.get() + static_cast<std::size_t>(start + n) * W,
                     static_cast<std::size_t>(_length - start - n) * W * sizeof(std::uint32_t));
    if (!_combining.empty()) {
        clearCombining(start, start + n);
        _shiftCombining(start + n, -n);
    }
    for (int i = _length - n; i < _length; ++i)
        eraseCell(i, pen);
    if (start > 0 && getWidth(start - 1) == 2)
        eraseCell(start - 1, pen);
    for (std::size_t k = 0; k < _anchors.size();) {
        CellAnchor *a = _anchors[k];
        if (a->x >= start && a->x < start + n) {
            a->dispose();
            continue;
        }
        if (a->x >= start + n)
            a->x -= n;
        ++k;
    }
}

void BufferLine::copyFrom(const BufferLine &source, int sourceStart, int targetStart, int n) {
    ++_revision;
    n = std::max(n, 0);
    resize(targetStart + n);
    if (!_combining.empty())
        clearCombining(targetStart, targetStart + n);
    if (!source._combining.empty()) {
        std::vector<Combining> moved;
        for (const Combining &c : source._combining) {
            if (c.x >= sourceStart && c.x < sourceStart + n)
                moved.push_back({c.x - sourceStart + targetStart, c.marks});
        }
        for (Combining &c : moved) {
            auto it = std::lower_bound(_combining.begin(), _combining.end(), c.x,
                                       [](const Combining &e, int x) { return e.x < x; });
            _combining.insert(it, std::move(c));
        }
    }
    if (source._form == Form::Mixed)
        _form = Form::Mixed;
    else if (source._form != Form::Blank && _form != Form::Mixed)
        _notePlain(source._plainPen, kAsciiText);
    int avail;
    if (source._form == Form::Packed) {
        avail = std::clamp(source._length - sourceStart, 0, n);
        for (int i = 0; i < avail; ++i) {
            CellData c;
            source.getCellData(sourceStart + i, c);
            storeCell(_words.get() + static_cast<std::size_t>(targetStart + i) * W, c);
        }
    } else {
        avail = std::clamp(source._capacity - sourceStart, 0, n);
        if (avail > 0)
            std::memmove(_words.get() + static_cast<std::size_t>(targetStart) * W,
                         source._words.get() + static_cast<std::size_t>(sourceStart) * W,
                         static_cast<std::size_t>(avail) * W * sizeof(std::uint32_t));
    }
    noteWritten(targetStart + avail);
    _zero(targetStart + avail, targetStart + n);
}

int BufferLine::getTrimmedLength(int columns) const {
    if (_form == Form::Packed) {
        for (int k = std::min(columns, _length) - 1; k >= 0; --k) {
            if (_packedCell(k).content != 0)
                return k + 1;
        }
        return 0;
    }
    const int c = std::min(columns, _capacity);
    for (int k = c - 1; k >= 0; --k) {
        const std::uint32_t content = _words[static_cast<std::size_t>(k) * W + CellWord::content];
        if (content & CellContent::codePointMask)
            return k + std::max<int>(1, static_cast<int>(content >> CellContent::widthShift));
    }
    return 0;
}

std::u32string BufferLine::getText(int from, int to, bool trimRight) const {
    if (from < 0)
        from = 0;
    if (to < 0 || to > _length)
        to = _length;
    std::u32string out;
    if (from >= to)
        return out;
    out.reserve(static_cast<std::size_t>(to - from));
    for (int i = from; i < to; ++i) {
        const char32_t cp = getCodePoint(i);
        if (cp != 0) {
            if (i + getWidth(i) <= to) {
                out.push_back(cp);
                if (const std::u32string *marks = getCombining(i))
                    out += *marks;
            }
        } else if (!(i > 0 && getCodePoint(i - 1) != 0 && getWidth(i - 1) == 2)) {
            out.push_back(U' ');
        }
    }
    if (trimRight) {
        while (!out.empty() && out.back() == U' ')
            out.pop_back();
    }
    return out;
}

std::string BufferLine::toUtf8(int from, int to) const { return tolvex::emu::toUtf8(getText(from, to)); }

void BufferLine::addCombining(int x, char32_t cp) {
    ++_revision;
    auto it =
        std::lower_bound(_combining.begin(), _combining.end(), x, [](const Combining &e, int v) { return e.x < v; });
    if (it != _combining.end() && it->x == x) {
        if (it->marks.size() < kMaxCombining)
            it->marks.push_back(cp);
        return;
    }
    _combining.insert(it, Combining{x, std::u32string(1, cp)});
}

const std::u32string *BufferLine::getCombining(int x) const {
    if (_combining.empty())
        return nullptr;
    auto it =
        std::lower_bound(_combining.begin(), _combining.end(), x, [](const Combining &e, int v) { return e.x < v; });
    return it != _combining.end() && it->x == x ? &it->marks : nullptr;
}

void BufferLine::clearCombining(int from, int to) {
    ++_revision;
    std::erase_if(_combining, [from, to](const Combining &c) { return c.x >= from && c.x < to; });
}

void BufferLine::_shiftCombining(int from, int delta) {
    for (Combining &c : _combining) {
        if (c.x >= from)
            c.x += delta;
    }
    const int len = _length;
    std::erase_if(_combining, [len](const Combining &c) { return c.x < 0 || c.x >= len; });
}

std::unique_ptr<CellAnchor> BufferLine::createAnchor(int x) {
    std::unique_ptr<CellAnchor> a(new CellAnchor(this, x));
    _anchors.push_back(a.get());
    return a;
}

} // namespace tolvex::emu
