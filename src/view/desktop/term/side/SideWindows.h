// src/view/desktop/term/side/SideWindows.h
#pragma once
class QString;
class QWidget;
namespace tolvex {
// Opens the built-in editor on a local file, over the window of `anchor`.
void openTermEditor(const QString &localPath, QWidget *anchor);
// Opens the recordings viewer over the window of `anchor`.
void openTermLog(QWidget *anchor);
} // namespace tolvex
