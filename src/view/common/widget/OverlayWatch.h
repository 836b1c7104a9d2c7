#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace tolvex {

// The dialogs and overlays drawn inside a window over its page. A terminal
// under a modal one leaves the keys to it, and takes them back when one closes.
class OverlayWatch : public QObject {
    Q_OBJECT
public:
    static OverlayWatch &instance();

    // Follows the widget from now on: while shown, a modal one covers its window.
    static void track(QWidget *overlay, bool modal = true);
    // Whether a modal overlay is shown over the window.
    static bool covers(const QWidget *window);

signals:
    // One was hidden or went away.
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        bool modal;
    };
    QList<Entry> _entries;
};

} // namespace tolvex
