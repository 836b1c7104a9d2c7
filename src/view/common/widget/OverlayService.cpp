#include "view/common/widget/OverlayService.h"

#include "view/common/widget/OverlayEntry.h"

#include <QWidget>

namespace tolvex {

namespace {
QList<QPointer<OverlayEntry>> &entries() {
    static QList<QPointer<OverlayEntry>> list;
    return list;
}
} // namespace

OverlayEntry *OverlayService::showOverlay(QWidget *context, QWidget *dialog) {
    QWidget *window = context ? context->window() : nullptr;
    auto *entry = new OverlayEntry(window, dialog);
    QObject::connect(entry, &OverlayEntry::dismissRequested, entry, [entry] { removeOverlay(entry); });
    entries().append(entry);
    entry->show();
    return entry;
}

void OverlayService::removeOverlay(OverlayEntry *entry) {
    const qsizetype at = entries().indexOf(entry);
    entries().removeIf([](const QPointer<OverlayEntry> &e) { return e.isNull(); });
    if (at < 0 || !entry) {
        return;
    }
    entries().removeAll(entry);
    entry->hide();
    entry->deleteLater();
}

QList<OverlayEntry *> OverlayService::overlayEntries() {
    QList<OverlayEntry *> out;
    for (const auto &e : entries()) {
        if (e) {
            out.append(e.data());
        }
    }
    return out;
}

} // namespace tolvex
