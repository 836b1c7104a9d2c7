#include "core/common/util/Toast.h"

#include <QDebug>

namespace tolvex {

namespace {
ToastPresenter &presenter() {
    static ToastPresenter p;
    return p;
}
} // namespace

void showToastFlat(const QString &title, const QString &text, ToastKind kind, std::optional<int> displayMs) {
    const ToastMessage message{title, text, kind, displayMs.value_or(2000)};
    if (presenter()) {
        presenter()(message);
    } else {
        qDebug().noquote() << "toast:" << title << text;
    }
}

ToastPresenter setToastPresenter(ToastPresenter p) {
    ToastPresenter previous = std::move(presenter());
    presenter() = std::move(p);
    return previous;
}

} // namespace tolvex
