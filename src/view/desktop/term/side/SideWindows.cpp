#include "view/desktop/term/side/SideWindows.h"

#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/term/side/TermEditor.h"
#include "view/desktop/term/side/TermLog.h"

#include <QApplication>
#include <QPalette>

namespace tolvex {

namespace {

constexpr double kEditorWidthShare = 0.8;
constexpr int kEditorHeight = 700;
constexpr double kViewerHeightShare = 0.9;

QWidget *sideWindowHost(QWidget *anchor) { return anchor ? anchor->window() : topWindow(); }

// An in-window panel over the anchor's window, which need not be the active one.
QDialog *openSidePanel(QWidget *window, QWidget *content, int width, int height, bool translucent) {
    const QColor scaffold = QApplication::palette().color(QPalette::Window);
    const QColor color = dialogPanelColor(scaffold, translucent, scaffold.lightnessF() < 0.5);
    auto *dialog = new BlurPanelDialog(window, color, width, height, 16);
    dialog->setContent(content);
    dialog->open();
    return dialog;
}

} // namespace

void openTermEditor(const QString &localPath, QWidget *anchor) {
    QWidget *window = sideWindowHost(anchor);
    const QSize size = window ? window->size() : QSize(1300, 800);
    openSidePanel(window, new TermEditor(localPath), int(size.width() * kEditorWidthShare), kEditorHeight, true);
}

void openTermLog(QWidget *anchor) {
    QWidget *window = sideWindowHost(anchor);
    const QSize size = window ? window->size() : QSize(1300, 800);
    // Opaque: a replay drawn over the session's own output would be unreadable.
    openSidePanel(window, new TermLog, size.width(), int(size.height() * kViewerHeightShare), false);
}

} // namespace tolvex
