#include "view/common/widget/ToastHost.h"

#include "core/common/registry/Registry.h"
#include "view/common/widget/ToastWidget.h"
#include "view/common/widget/TopWindow.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace tolvex {

namespace {

// Draws each toast over the window on top when it is shown.
class TopWindowToasts : public ToastPresenter {
public:
    void present(const ToastMessage &message) override {
        QWidget *window = topWindow();
        if (!window) {
            qDebug().noquote() << "toast:" << message.title << message.text;
            return;
        }
        ToastHost::forWindow(window)->show(message);
    }
};

} // namespace

void ToastHost::install() {
    // Lives for the whole run, whatever page is current.
    ScopeGuard runLong(Registry::kNoScope);
    Registry::put<ToastPresenter>(std::unique_ptr<ToastPresenter>(std::make_unique<TopWindowToasts>()));
}

ToastHost *ToastHost::forWindow(QWidget *window) {
    if (auto *existing = window->findChild<ToastHost *>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new ToastHost(window);
}

ToastHost::ToastHost(QWidget *window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    window->installEventFilter(this);
    setGeometry(window->rect());
    QWidget::show();
}

ToastWidget *ToastHost::show(const ToastMessage &message) {
    auto *toast = new ToastWidget(message, this);
    toast->show();
    raise();
    _relayout();
    QPointer<ToastWidget> guard(toast);
    QTimer::singleShot(message.displayMs, this, [this, guard] {
        if (guard) {
            delete guard.data();
            _relayout();
        }
    });
    return toast;
}

QList<ToastWidget *> ToastHost::toasts() const {
    return findChildren<ToastWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

bool ToastHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::_relayout() {
    int y = 24;
    for (ToastWidget *toast : toasts()) {
        toast->adjustSize();
        toast->move((width() - toast->width()) / 2, y);
        y += toast->height() + 8;
    }
}

} // namespace tolvex
