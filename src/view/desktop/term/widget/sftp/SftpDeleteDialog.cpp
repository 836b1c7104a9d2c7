#include "view/desktop/term/widget/sftp/SftpDeleteDialog.h"

#include "view/desktop/term/widget/sftp/SftpNameDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

QString SftpDeleteDialog::question(bool folder, const QString &shownPath) {
    return QStringLiteral("是否确定删除") + (folder ? QStringLiteral("目录") : QStringLiteral("文件")) +
           QLatin1Char(':') + shownPath;
}

SftpDeleteDialog::SftpDeleteDialog(bool folder, const QString &shownPath, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sftpDeleteDialog"));
    auto *v = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("删除文件"), this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    v->addWidget(heading);
    auto *text = new QLabel(question(folder, shownPath), this);
    text->setObjectName(QStringLiteral("question"));
    text->setWordWrap(true);
    v->addWidget(text);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    _ok = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(_ok);
    v->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(_ok, &QPushButton::clicked, this, [this] { emit confirmed(); });
}

void SftpDeleteDialog::closeDialog() { SftpNameDialog::closeDialogOf(this); }

} // namespace tolvex
