#pragma once

#include <QWidget>

namespace tolvex {

// The window that toasts, dialogs and overlays sit over: the active window,
// else the first visible top-level widget; null when there is none.
QWidget *topWindow();

} // namespace tolvex
