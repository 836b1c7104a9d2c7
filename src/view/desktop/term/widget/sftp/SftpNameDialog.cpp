#include "view/desktop/term/widget/sftp/SftpNameDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvex {

void SftpNameDialog::closeDialogOf(QWidget *content) {
    // Over a window the dialog is a child widget, not the content's window.
    for (QWidget *w = content; w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(w)) {
            dialog->reject();
            return;
        }
    }
    content->close();
}

SftpNameDialog::SftpNameDialog(const QString &title, const QString &hint, const QString &cancelText,
                               const QString &okText, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sftpNameDialog"));
    auto *v = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    v->addWidget(heading);
    _field = new QLineEdit(this);
    _field->setPlaceholderText(hint);
    v->addWidget(_field);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(cancelText, this);
    _ok = new QPushButton(okText, this);
    _ok->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_ok);
    v->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(_ok, &QPushButton::clicked, this, [this] { emit submitted(_field->text()); });
    connect(_field, &QLineEdit::returnPressed, _ok, &QPushButton::click);
    QTimer::singleShot(0, _field, [field = _field] { field->setFocus(); });
}

} // namespace tolvex
