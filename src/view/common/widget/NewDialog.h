#pragma once

#include <QColor>
#include <QDialog>

#include <functional>

namespace tolvex {

// Opens a modal dialog over the top window: a blurred panel of the given size
// with the content inside the padding; a click outside the panel closes it.
// The dialog deletes itself when closed.
QDialog *showNewDialog(bool translucent, QWidget *content, int width, int height, int padding = 16);

// The same, building the content inside the dialog's registry scope, so the
// controllers it registers are dropped when the dialog closes.
QDialog *showNewDialog(bool translucent, const std::function<QWidget *()> &makeContent, int width, int height,
                       int padding = 16);

// The panel colour from the scaffold background: translucent panels are
// darkened (light look) or lightened (dark look) and partly transparent.
QColor dialogPanelColor(const QColor &scaffold, bool translucent, bool darkLook);

} // namespace tolvex
