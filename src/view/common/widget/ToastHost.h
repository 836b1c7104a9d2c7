#pragma once

#include "core/common/util/Toast.h"

#include <QPointer>
#include <QWidget>

namespace tolvex {

class ToastWidget;

// Stacks toasts at the top centre of a window; each leaves after its time.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    // Registers the presenter that routes showToastFlat to the host over the
    // top window (a presenter already registered stays).
    static void install();

    // The host over a window (created on first use).
    static ToastHost *forWindow(QWidget *window);

    ToastWidget *show(const ToastMessage &message);
    QList<ToastWidget *> toasts() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ToastHost(QWidget *window);
    void _relayout();
};

} // namespace tolvex
