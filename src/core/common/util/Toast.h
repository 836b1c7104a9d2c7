#pragma once

#include "core/common/registry/Controller.h"

#include <QString>

#include <optional>

namespace tolvex {

enum class ToastKind { info, success, warning, error };

struct ToastMessage {
    QString title;
    QString text;
    ToastKind kind = ToastKind::info;
    int displayMs = 2000;
};

// What draws toasts. The view registers one in the application registry at
// start-up; tests register a recorder the same way.
class ToastPresenter : public Controller {
public:
    virtual void present(const ToastMessage &message) = 0;
};

// Shows a toast: the title above the text, styled by kind; returns at once.
// Core code calls this; it goes to the registered ToastPresenter (until one
// is registered, toasts go to the debug console).
void showToastFlat(const QString &title, const QString &text, ToastKind kind,
                   std::optional<int> displayMs = std::nullopt);

} // namespace tolvex
