#pragma once

#include "core/common/registry/Registry.h"

#include <vector>

namespace tolvex {

// Keeps the registry's current scope in step with what is on screen: the
// topmost open dialog, else the navigator's current page.
class ScopeStack {
public:
    // The navigator replaced its page: the old page's instances are marked and
    // a fresh scope becomes the page scope.
    static Registry::ScopeId replacePage();

    // A dialog opens: its scope becomes current until it is disposed.
    static Registry::ScopeId pushDialog();
    // The dialog is gone: its instances are deleted.
    static void disposeDialog(Registry::ScopeId scope);

    static Registry::ScopeId pageScope();

    // Tests: back to start-up (no page, no dialog).
    static void reset();

private:
    static void apply();
};

} // namespace tolvex
