/*
 * Provides the frameless, translucent top-level window that holds a single content widget and lets
 * that content decide what a close request does.
 */
#include "view/desktop/home/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvex {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Tolvex-Pro"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kWidth, kHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void MainWindow::centre() {
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // With an available area of 1920 by 1040 at the origin, a window of 1000 by 600 moves to (460,
    // 220).
    move(area.center() - rect().center());
}

void MainWindow::setContent(QWidget *content) {
    if (_content) {
        layout()->removeWidget(_content);
        // Deletion is deferred, so the old content may still be running one of its own handlers.
        _content->deleteLater();
    }
    _content = content;
    if (content) {
        layout()->addWidget(content);
    }
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (_closeInterceptor) {
        // Ignoring the event keeps the window open; the interceptor has to end the program itself.
        event->ignore();
        _closeInterceptor();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace tolvex
