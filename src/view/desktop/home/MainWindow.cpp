#include "view/desktop/home/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace tolvex {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tolvex-Pro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kWidth, kHeight);
}

void MainWindow::centre() {
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
}

} // namespace tolvex
