#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvex::emu {

class RingBase {
public:
    // The number of items dropped from the front since the ring was made.
    std::int64_t absoluteStart() const { return _absoluteStart; }

protected:
    std::int64_t _absoluteStart = 0;
    friend class IndexedItem;
};

// Base of every item the ring holds: the item knows its ring and its index, so
// an anchor on it can report its current line number however far it scrolled.
class IndexedItem {
public:
    IndexedItem() = default;
    IndexedItem(const IndexedItem &) = delete;
    IndexedItem &operator=(const IndexedItem &) = delete;

    bool isAttached() const { return _owner != nullptr; }
    const RingBase *owner() const { return _owner; }
    // Current index in the owner; only meaningful while attached.
    int index() const { return static_cast<int>(_absoluteIndex - _owner->_absoluteStart); }

private:
    template <class T>
    friend class IndexAwareCircularBuffer;

    void _attach(RingBase *ring, int index) {
        _owner = ring;
        _absoluteIndex = index + ring->_absoluteStart;
    }
    void _detach() {
        _owner = nullptr;
        _absoluteIndex = -1;
    }
    void _move(int index) { _absoluteIndex = index + _owner->_absoluteStart; }

    RingBase *_owner = nullptr;
    std::int64_t _absoluteIndex = -1;
};

// Fixed-capacity ring of uniquely owned items. Assigning an item to a slot moves
// it (the slot it came from is empty afterwards), so no item is ever held twice;
// only items that leave the ring are detached. Items that leave are handed to
// T::release() and kept in a small spare pool for re-use, so scrolling through
// a full ring allocates nothing.
template <class T>
class IndexAwareCircularBuffer : public RingBase {
public:
    using Ptr = std::unique_ptr<T>;

    explicit IndexAwareCircularBuffer(int capacity) : _slots(static_cast<std::size_t>(capacity < 1 ? 1 : capacity)) {}
    IndexAwareCircularBuffer(const IndexAwareCircularBuffer &) = delete;
    IndexAwareCircularBuffer &operator=(const IndexAwareCircularBuffer &) = delete;
    ~IndexAwareCircularBuffer() { clear(); }

    int maxLength() const { return static_cast<int>(_slots.size()); }
    int length() const { return _length; }
    bool isFull() const { return _length == maxLength(); }

    T &operator[](int i) const { return *_slots[_slot(_check(i))]; }
    // Unchecked access for the hot paths; i must be in 0 … length − 1.
    T *get(int i) const { return _slots[_slot(i)].get(); }

    void set(int i, Ptr item) {
        auto &s = _slots[_slot(_check(i))];
        _drop(std::move(s));
        item->_attach(this, i);
        s = std::move(item);
    }

    // Takes the item out of its slot, which stays empty until set() fills it.
    Ptr take(int i) {
        Ptr p = std::move(_slots[_slot(_check(i))]);
        if (p)
            p->_detach();
        return p;
    }

    void push(Ptr item) {
        auto &s = _slots[_slot(_length)];
        if (isFull()) {
            _drop(std::move(s));
            _advanceStart();
            item->_attach(this, _length - 1);
        } else {
            item->_attach(this, _length);
            ++_length;
        }
        s = std::move(item);
    }

    void insert(int index, Ptr item) {
        if (index < 0 || index > _length)
            throw std::out_of_range("index");
        if (index == _length) {
            push(std::move(item));
            return;
        }
        if (index == 0 && isFull()) {
            _drop(std::move(item));
            return;
        }
        for (int i = _length - 1; i >= index; --i) {
            auto &to = _slots[_slot(i + 1)];
            _drop(std::move(to));
            auto &from = _slots[_slot(i)];
            from->_move(i + 1);
            to = std::move(from);
        }
        if (_length < maxLength()) {
            item->_attach(this, index);
            _slots[_slot(index)] = std::move(item);
            ++_length;
        } else {
            item->_attach(this, index);
            _slots[_slot(index)] = std::move(item);
            _advanceStart();
        }
    }

    void trimStart(int n) {
        if (n > _length)
            n = _length;
        if (n <= 0)
            return;
        for (int i = 0; i < n; ++i)
            _drop(std::move(_slots[_slot(i)]));
        _start = (_start + n) % maxLength();
        _absoluteStart += n;
        _length -= n;
    }

    void clear() {
        for (int i = 0; i < _length; ++i)
            _drop(std::move(_slots[_slot(i)]));
        _start = 0;
        _length = 0;
    }

    void replaceWith(std::vector<Ptr> items) {
        clear();
        const int n = static_cast<int>(items.size());
        const int first = n > maxLength() ? n - maxLength() : 0;
        for (int i = first; i < n; ++i) {
            items[i]->_attach(this, i - first);
            _slots[i - first] = std::move(items[i]);
        }
        _length = n - first;
        for (int i = 0; i < first; ++i)
            _drop(std::move(items[i]));
    }

    Ptr removeLast() {
        if (_length == 0)
            throw std::out_of_range("index");
        Ptr p = std::move(_slots[_slot(_length - 1)]);
        p->_detach();
        --_length;
        return p;
    }

    template <class F>
    void forEach(F &&action) const {
        for (int i = 0; i < _length; ++i)
            action(*get(i));
    }

    // A detached item from the spare pool, or null.
    Ptr takeSpare() {
        if (_spare.empty())
            return nullptr;
        Ptr p = std::move(_spare.back());
        _spare.pop_back();
        return p;
    }

    // Gives an item that left the ring back for re-use.
    void recycle(Ptr item) { _drop(std::move(item)); }

private:
    static constexpr std::size_t kSpareLimit = 16;

    int _check(int i) const {
        if (i < 0 || i >= _length)
            throw std::out_of_range("index");
        return i;
    }
    std::size_t _slot(int i) const {
        std::size_t s = static_cast<std::size_t>(_start) + static_cast<std::size_t>(i);
        return s >= _slots.size() ? s - _slots.size() : s;
    }
    void _advanceStart() {
        if (++_start == maxLength())
            _start = 0;
        ++_absoluteStart;
    }
    void _drop(Ptr p) {
        if (!p)
            return;
        p->_detach();
        p->release();
        _keepSpare(std::move(p));
    }
    void _keepSpare(Ptr p) {
        if (p && _spare.size() < kSpareLimit)
            _spare.push_back(std::move(p));
    }

    std::vector<Ptr> _slots;
    std::vector<Ptr> _spare;
    int _start = 0;
    int _length = 0;
};

} // namespace tolvex::emu
