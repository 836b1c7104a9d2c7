#include "view/common/widget/OverlayWatch.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace tolvex {

OverlayWatch &OverlayWatch::instance() {
    static OverlayWatch *watch = new OverlayWatch;
    return *watch;
}

void OverlayWatch::track(QWidget *overlay, bool modal) {
    OverlayWatch &self = instance();
    if (!overlay) {
        return;
    }
    self._entries.erase(std::remove_if(self._entries.begin(), self._entries.end(),
                                       [](const Entry &e) { return e.widget.isNull(); }),
                        self._entries.end());
    self._entries.append({overlay, modal});
    overlay->installEventFilter(&self);
    connect(overlay, &QObject::destroyed, &self, [] { emit instance().closed(); });
}

bool OverlayWatch::covers(const QWidget *window) {
    if (!window) {
        return false;
    }
    return std::any_of(instance()._entries.cbegin(), instance()._entries.cend(), [window](const Entry &e) {
        return e.modal && e.widget && e.widget->isVisible() && e.widget->window() == window;
    });
}

bool OverlayWatch::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        emit closed();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tolvex
