#pragma once

#include <QObject>

#include <algorithm>
#include <concepts>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace tolvex {

// A change signal that views connect to; one emission per change.
class ObservableBase : public QObject {
    Q_OBJECT
public:
    explicit ObservableBase(QObject *parent = nullptr) : QObject(parent) {}

    // Connects a view's rebuild to this observable for the view's lifetime.
    QMetaObject::Connection watch(QObject *context, std::function<void()> onChange) const {
        return connect(this, &ObservableBase::changed, context, std::move(onChange));
    }

    // Announces a change made in place (a record inside a list edited directly).
    void refresh() { emit changed(); }

signals:
    void changed();
};

// An observable value.
template <class T>
class Rx : public ObservableBase {
public:
    explicit Rx(T initial = T{}, QObject *parent = nullptr) : ObservableBase(parent), _value(std::move(initial)) {}

    const T &value() const { return _value; }
    const T &operator()() const { return _value; }
    operator const T &() const { return _value; }

    // Sets the value; no signal when an equality-comparable value is unchanged.
    void set(T v) {
        if constexpr (std::equality_comparable<T>) {
            if (_value == v) {
                return;
            }
        }
        _value = std::move(v);
        emit changed();
    }
    Rx &operator=(T v) {
        set(std::move(v));
        return *this;
    }

    // Edits the value in place and notifies once.
    template <class F>
    void update(F &&edit) {
        edit(_value);
        emit changed();
    }

private:
    T _value;
};

// An observable list; every mutating call notifies exactly once.
template <class T>
class RxList : public ObservableBase {
public:
    explicit RxList(QObject *parent = nullptr) : ObservableBase(parent) {}

    const std::vector<T> &items() const { return _items; }
    const std::vector<T> &operator()() const { return _items; }
    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const T &at(std::size_t i) const { return _items.at(i); }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

    void assign(std::vector<T> items) {
        _items = std::move(items);
        emit changed();
    }
    void append(T item) {
        _items.push_back(std::move(item));
        emit changed();
    }
    void insert(std::size_t index, T item) {
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(std::min(index, _items.size())), std::move(item));
        emit changed();
    }
    void removeAt(std::size_t index) {
        if (index < _items.size()) {
            _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
            emit changed();
        }
    }
    template <class Pred>
    std::size_t removeIf(Pred &&pred) {
        auto it = std::remove_if(_items.begin(), _items.end(), pred);
        auto n = static_cast<std::size_t>(_items.end() - it);
        if (n) {
            _items.erase(it, _items.end());
            emit changed();
        }
        return n;
    }
    void clear() {
        if (!_items.empty()) {
            _items.clear();
            emit changed();
        }
    }
    template <class F>
    void update(F &&edit) {
        edit(_items);
        emit changed();
    }

private:
    std::vector<T> _items;
};

// An observable ordered map; every mutating call notifies exactly once.
template <class K, class V>
class RxMap : public ObservableBase {
public:
    explicit RxMap(QObject *parent = nullptr) : ObservableBase(parent) {}

    const std::map<K, V> &items() const { return _items; }
    const std::map<K, V> &operator()() const { return _items; }
    std::size_t size() const { return _items.size(); }
    bool contains(const K &k) const { return _items.count(k) != 0; }
    const V *get(const K &k) const {
        auto it = _items.find(k);
        return it == _items.end() ? nullptr : &it->second;
    }

    void set(const K &k, V v) {
        _items[k] = std::move(v);
        emit changed();
    }
    bool remove(const K &k) {
        if (_items.erase(k)) {
            emit changed();
            return true;
        }
        return false;
    }
    void assign(std::map<K, V> items) {
        _items = std::move(items);
        emit changed();
    }
    void clear() {
        if (!_items.empty()) {
            _items.clear();
            emit changed();
        }
    }
    template <class F>
    void update(F &&edit) {
        edit(_items);
        emit changed();
    }

private:
    std::map<K, V> _items;
};

// An observable map that keeps its keys in insertion order; setting a present
// key keeps its place. Every mutating call notifies exactly once.
template <class K, class V>
class RxOrderedMap : public ObservableBase {
public:
    explicit RxOrderedMap(QObject *parent = nullptr) : ObservableBase(parent) {}

    const std::vector<K> &keys() const { return _keys; }
    std::size_t size() const { return _keys.size(); }
    bool empty() const { return _keys.empty(); }
    bool contains(const K &k) const { return _values.count(k) != 0; }
    const V *get(const K &k) const {
        auto it = _values.find(k);
        return it == _values.end() ? nullptr : &it->second;
    }
    // Values in key order.
    std::vector<V> values() const {
        std::vector<V> out;
        out.reserve(_keys.size());
        for (const auto &k : _keys) {
            out.push_back(_values.at(k));
        }
        return out;
    }

    void set(const K &k, V v) {
        auto [it, inserted] = _values.insert_or_assign(k, std::move(v));
        (void)it;
        if (inserted) {
            _keys.push_back(k);
        }
        emit changed();
    }
    bool remove(const K &k) {
        if (!_values.erase(k)) {
            return false;
        }
        _keys.erase(std::find(_keys.begin(), _keys.end(), k));
        emit changed();
        return true;
    }
    void clear() {
        if (!_keys.empty()) {
            _keys.clear();
            _values.clear();
            emit changed();
        }
    }

private:
    std::vector<K> _keys;
    std::map<K, V> _values;
};

} // namespace tolvex
