#include "core/common/registry/Registry.h"

namespace tolvex {

Registry &Registry::instance() {
    static Registry registry;
    return registry;
}

Controller *Registry::putController(std::type_index type, std::unique_ptr<Controller> built) {
    auto it = _entries.find(type);
    if (it != _entries.end() && !it->second.marked) {
        // The fresh object has done its constructor's work; only the first one stays.
        // It was never handed out, so it gets no onClose either.
        built.release()->deleteLater();
        return it->second.object.get();
    }
    if (it != _entries.end()) {
        // Marked by a page that was replaced: the fresh instance takes its place.
        auto old = std::move(it->second.object);
        _entries.erase(it);
        destroy(std::move(old));
    }
    Controller *raw = built.get();
    _entries.emplace(type, Entry{std::move(built), _currentScope, false});
    raw->onInit();
    return raw;
}

Controller *Registry::lookup(std::type_index type) const {
    auto it = _entries.find(type);
    return it == _entries.end() ? nullptr : it->second.object.get();
}

bool Registry::removeType(std::type_index type) {
    auto it = _entries.find(type);
    if (it == _entries.end()) {
        return false;
    }
    auto old = std::move(it->second.object);
    _entries.erase(it);
    destroy(std::move(old));
    return true;
}

void Registry::destroy(std::unique_ptr<Controller> object) {
    if (!object) {
        return;
    }
    object->onClose();
    // Deleted later: a controller may be removed from inside one of its own slots.
    object.release()->deleteLater();
}

Registry::ScopeId Registry::openScope() { return _nextScope++; }

void Registry::setCurrentScope(ScopeId scope) { _currentScope = scope; }

void Registry::disposeScope(ScopeId scope) {
    if (scope == kNoScope) {
        return;
    }
    std::vector<std::type_index> doomed;
    for (auto &[type, entry] : _entries) {
        if (entry.scope == scope) {
            doomed.push_back(type);
        }
    }
    for (auto &t : doomed) {
        removeType(t);
    }
}

void Registry::markScope(ScopeId scope) {
    if (scope == kNoScope) {
        return;
    }
    for (auto &[type, entry] : _entries) {
        if (entry.scope == scope) {
            entry.marked = true;
        }
    }
}

std::vector<std::type_index> Registry::registeredTypes() const {
    std::vector<std::type_index> out;
    out.reserve(_entries.size());
    for (const auto &[type, entry] : _entries) {
        out.push_back(type);
    }
    return out;
}

void Registry::clear() {
    auto entries = std::move(_entries);
    _entries.clear();
    for (auto &[type, entry] : entries) {
        destroy(std::move(entry.object));
    }
    _currentScope = kNoScope;
}

} // namespace tolvex
