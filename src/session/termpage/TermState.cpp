#include "session/termpage/TermState.h"

#include "session/term/TermModel.h"

#include <QGuiApplication>
#include <QWindow>

namespace tolvex {

namespace {
// The window's height when the state is built; the window's default before it exists.
double windowHeight() {
    if (auto *w = QGuiApplication::focusWindow()) {
        return w->height();
    }
    for (auto *w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible()) {
            return w->height();
        }
    }
    return 800;
}
} // namespace

TermState::TermState() : shortcutOverlayHeight(0.6 * windowHeight()) {}

std::shared_ptr<TermModel> TermState::find(const QString &key) const {
    if (auto *t = terms.get(key)) {
        return *t;
    }
    if (auto *t = splitTerms.get(key)) {
        return *t;
    }
    return nullptr;
}

} // namespace tolvex
