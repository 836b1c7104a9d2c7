#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tolvex::emu {

// An insertion-ordered set of listeners without arguments. A listener is keyed
// by its owner, so adding the same key twice keeps one entry.
class Observable {
public:
    using Listener = std::function<void()>;

    void addListener(const void *key, Listener listener) {
        for (auto &[k, l] : _listeners) {
            if (k == key)
                return;
        }
        _listeners.emplace_back(key, std::move(listener));
    }

    void removeListener(const void *key) {
        std::erase_if(_listeners, [key](const auto &e) { return e.first == key; });
    }

    bool hasListener(const void *key) const {
        for (const auto &e : _listeners) {
            if (e.first == key)
                return true;
        }
        return false;
    }

protected:
    void notifyListeners() {
        // A listener may remove itself (or others) while being notified.
        auto snapshot = _listeners;
        for (auto &[k, l] : snapshot) {
            if (hasListener(k) && l)
                l();
        }
    }

private:
    std::vector<std::pair<const void *, Listener>> _listeners;
};

} // namespace tolvex::emu
