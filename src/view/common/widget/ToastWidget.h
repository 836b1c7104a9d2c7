#pragma once

#include "core/common/util/Toast.h"

#include <QFrame>

class QLabel;

namespace tolvex {

// One toast: the title above the text, a flat panel tinted by its kind.
class ToastWidget : public QFrame {
    Q_OBJECT
public:
    explicit ToastWidget(const ToastMessage &message, QWidget *parent = nullptr);

    const ToastMessage &message() const { return _message; }
    static QColor accentColor(ToastKind kind);

private:
    ToastMessage _message;
};

} // namespace tolvex
