#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tolvex {

enum class ToastKind { info, success, warning, error };

struct ToastMessage {
    QString title;
    QString text;
    ToastKind kind = ToastKind::info;
    int displayMs = 2000;
};

// Shows a toast: the title above the text, styled by kind; returns at once.
// Core code calls this; the view layer installs the presenter that draws it
// (until then toasts go to the debug console).
void showToastFlat(const QString &title, const QString &text, ToastKind kind,
                   std::optional<int> displayMs = std::nullopt);

using ToastPresenter = std::function<void(const ToastMessage &)>;

// Replaces the presenter; returns the previous one. An empty presenter restores
// the console fallback.
ToastPresenter setToastPresenter(ToastPresenter presenter);

} // namespace tolvex
