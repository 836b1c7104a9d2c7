#include "view/desktop/note/NoteTitleBar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace tolvex {

NoteTitleBar::NoteTitleBar(const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noteTitleBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, kCaptionClearance, 6);
    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("noteBack"));
    _back->setText(QStringLiteral("←"));
    _back->setToolTip(QStringLiteral("返回"));
    _back->setAutoRaise(true);
    _back->setStyleSheet(QStringLiteral("QToolButton{font-size:20px;border:none;padding:2px 8px;}"));
    _title = new QLineEdit(title, this);
    _title->setObjectName(QStringLiteral("noteTitleField"));
    _title->setPlaceholderText(QStringLiteral("输入标题"));
    _title->setFrame(false);
    _title->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;background:transparent;font-size:18px;font-weight:600;}"));
    layout->addWidget(_back);
    layout->addWidget(_title, 1);
    connect(_back, &QToolButton::clicked, this, &NoteTitleBar::backTapped);
    connect(_title, &QLineEdit::textEdited, this, &NoteTitleBar::titleEdited);
}

} // namespace tolvex
