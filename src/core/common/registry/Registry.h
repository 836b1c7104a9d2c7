#pragma once

#include "core/common/registry/Controller.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace tolvex {

class RegistryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The application-wide registry of controllers, keyed by type.
//
// put<T>() always builds a fresh T first, so its constructor and every
// registration it makes run; when T is already present the fresh object is
// dropped and the present one handed back (find-or-register). Everything lives
// on the UI thread.
//
// Scopes tie an instance to the page or dialog that is current when the
// instance is first handed out: disposing a dialog's scope deletes its
// instances; replacing a page marks them, and the next put of a marked type
// replaces the marked instance with the freshly built one.
class Registry {
public:
    using ScopeId = quint64;
    static constexpr ScopeId kNoScope = 0;

    static Registry &instance();

    template <class T, class... Args>
    static T *put(Args &&...args) {
        return instance().putBuilt<T>(std::make_unique<T>(std::forward<Args>(args)...));
    }

    template <class T>
    static T *put(std::unique_ptr<T> built) {
        return instance().putBuilt<T>(std::move(built));
    }

    template <class T>
    static T *find() {
        auto *c = instance().lookup(typeid(T));
        if (!c) {
            throw RegistryError(std::string("registry: no instance of ") + typeid(T).name() + " is registered");
        }
        return static_cast<T *>(c);
    }

    template <class T>
    static T *tryFind() {
        return static_cast<T *>(instance().lookup(typeid(T)));
    }

    // The present instance, else a fresh one registered; unlike put, nothing
    // is built while one is present.
    template <class T>
    static T *obtain() {
        if (T *present = tryFind<T>()) {
            return present;
        }
        return put<T>();
    }

    template <class T>
    static bool isRegistered() {
        return instance().lookup(typeid(T)) != nullptr;
    }

    // Removes and deletes the instance of T; true when there was one.
    template <class T>
    static bool remove() {
        return instance().removeType(typeid(T));
    }

    // Scope handling for pages and dialogs.
    ScopeId openScope();
    void setCurrentScope(ScopeId scope);
    ScopeId currentScope() const { return _currentScope; }
    void disposeScope(ScopeId scope); // a dialog closed: delete its instances
    void markScope(ScopeId scope);    // a page replaced: mark its instances

    // Drops every instance (tests only; the application never tears down).
    void clear();
    // The types registered now, in no order (what a test leaves behind).
    std::vector<std::type_index> registeredTypes() const;

private:
    struct Entry {
        std::unique_ptr<Controller> object;
        ScopeId scope = kNoScope;
        bool marked = false;
    };

    Registry() = default;

    template <class T>
    T *putBuilt(std::unique_ptr<T> built) {
        static_assert(std::is_base_of_v<Controller, T>, "registered types derive from Controller");
        return static_cast<T *>(putController(typeid(T), std::unique_ptr<Controller>(built.release())));
    }

    Controller *putController(std::type_index type, std::unique_ptr<Controller> built);
    Controller *lookup(std::type_index type) const;
    bool removeType(std::type_index type);
    void destroy(std::unique_ptr<Controller> object);

    std::unordered_map<std::type_index, Entry> _entries;
    ScopeId _currentScope = kNoScope;
    ScopeId _nextScope = 1;
};

// Puts a scope into effect for as long as it lives (a dialog being built).
class ScopeGuard {
public:
    explicit ScopeGuard(Registry::ScopeId scope) : _previous(Registry::instance().currentScope()) {
        Registry::instance().setCurrentScope(scope);
    }
    ~ScopeGuard() { Registry::instance().setCurrentScope(_previous); }
    ScopeGuard(const ScopeGuard &) = delete;
    ScopeGuard &operator=(const ScopeGuard &) = delete;

private:
    Registry::ScopeId _previous;
};

} // namespace tolvex
