#pragma once

#include <QList>
#include <QPointer>

class QWidget;

namespace tolvex {

class OverlayEntry;

// The full-screen overlays on screen, in the order they were shown.
class OverlayService {
public:
    // Shows the dialog in a new overlay over the context's window.
    static OverlayEntry *showOverlay(QWidget *context, QWidget *dialog);
    // Removes the entry from the list and from the screen.
    static void removeOverlay(OverlayEntry *entry);

    static QList<OverlayEntry *> overlayEntries();
};

} // namespace tolvex
