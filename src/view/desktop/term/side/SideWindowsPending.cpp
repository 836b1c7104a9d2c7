#include "view/desktop/term/side/SideWindows.h"

namespace tolvex {

void openTermEditor(const QString &, QWidget *) {}

void openTermLog(QWidget *) {}

} // namespace tolvex
