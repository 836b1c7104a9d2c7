#include "emulator/core/buffer/BufferLine.h"

#include "emulator/utils/Utf8Decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace tolvex::emu {

namespace {
constexpr int W = BufferLine::kWordsPerCell;
}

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
        if ((w[0] | w[1] | w[2] | w[3]) != 0)
            break;
        --used;
    }
    // A wide character keeps its second cell, so its text is never cut.
    if (used > 0 && getWidth(used - 1) == 2 && used < _length)
        ++used;
    return used;
}

void BufferLine::compact(CellStoragePool &pool) {
    const int used = usedCells();
    if (used == _length && _capacity - used < CellStoragePool::kStep)
        return;
    if (!_combining.empty())
        clearCombining(used, _length);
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
    CellStorage kept = pool.take(used);
    _words = std::move(kept.words);
    _capacity = kept.capacity;
    if (used > 0)
        std::memcpy(_words.get(), old.words.get(), static_cast<std::size_t>(used) * W * sizeof(std::uint32_t));
    _zero(used, std::min(kept.dirty, kept.capacity));
    _length = used;
    _highWater = used;
    pool.give(std::move(old));
}

void BufferLine::resize(int n) {
    ++_revision;
    n = std::max(n, 0);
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
    for (int i = start; i < end; ++i)
        eraseCell(i, pen);
}

void BufferLine::insertCells(int start, int n, const CursorStyle &pen) {
    ++_revision;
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
    const int avail = std::clamp(source._capacity - sourceStart, 0, n);
    if (avail > 0)
        std::memmove(_words.get() + static_cast<std::size_t>(targetStart) * W,
                     source._words.get() + static_cast<std::size_t>(sourceStart) * W,
                     static_cast<std::size_t>(avail) * W * sizeof(std::uint32_t));
    noteWritten(targetStart + avail);
    _zero(targetStart + avail, targetStart + n);
}

int BufferLine::getTrimmedLength(int columns) const {
    const int c = std::min(columns, _capacity);
    for (int k = c - 1; k >= 0; --k) {
        const std::uint32_t content = _words[static_cast<std::size_t>(k) * W + 3];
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
