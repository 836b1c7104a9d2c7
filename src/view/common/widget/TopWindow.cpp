#include "view/common/widget/TopWindow.h"

#include <QApplication>

namespace tolvex {

QWidget *topWindow() {
    if (QWidget *active = QApplication::activeWindow()) {
        return active->window();
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::ToolTip && type != Qt::Popup && type != Qt::SplashScreen) {
            return w;
        }
    }
    return nullptr;
}

} // namespace tolvex
