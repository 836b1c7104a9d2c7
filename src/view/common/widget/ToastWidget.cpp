#include "view/common/widget/ToastWidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvex {

QColor ToastWidget::accentColor(ToastKind kind) {
    switch (kind) {
    case ToastKind::success: return QColor(0xFF2EA043);
    case ToastKind::warning: return QColor(0xFFD4A017);
    case ToastKind::error: return QColor(0xFFE5484D);
    case ToastKind::info: break;
    }
    return QColor(0xFF2B64F6);
}

ToastWidget::ToastWidget(const ToastMessage &message, QWidget *parent) : QFrame(parent), _message(message) {
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor accent = accentColor(message.kind);
    setStyleSheet(QStringLiteral("QFrame#toast { background: rgba(%1, %2, %3, 235); border: none; border-radius: 8px; }"
                                 "QLabel { color: white; background: transparent; }")
                      .arg(accent.red())
                      .arg(accent.green())
                      .arg(accent.blue()));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(2);
    auto *title = new QLabel(message.title, this);
    title->setObjectName(QStringLiteral("toastTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *text = new QLabel(message.text, this);
    text->setObjectName(QStringLiteral("toastText"));
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    setMaximumWidth(420);
}

} // namespace tolvex
