#include "core/common/util/Toast.h"

#include "core/common/registry/Registry.h"

#include <QDebug>

namespace tolvex {

void showToastFlat(const QString &title, const QString &text, ToastKind kind, std::optional<int> displayMs) {
    const ToastMessage message{title, text, kind, displayMs.value_or(2000)};
    if (auto *presenter = Registry::tryFind<ToastPresenter>()) {
        presenter->present(message);
    } else {
        qDebug().noquote() << "toast:" << title << text;
    }
}

} // namespace tolvex
