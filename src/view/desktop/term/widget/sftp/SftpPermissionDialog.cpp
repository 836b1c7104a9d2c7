#include "view/desktop/term/widget/sftp/SftpPermissionDialog.h"

#include "core/model/sftp/PermissionBits.h"
#include "view/desktop/term/widget/sftp/SftpNameDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

SftpPermissionDialog::SftpPermissionDialog(const QString &shownPath, std::optional<std::uint32_t> mode, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sftpPermissionDialog"));
    setMaximumWidth(kMaxWidth);
    auto *v = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("修改远程文件权限"), this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    v->addWidget(heading);
    auto *pathLine = new QLabel(QStringLiteral("路径：") + shownPath, this);
    pathLine->setObjectName(QStringLiteral("pathLine"));
    pathLine->setWordWrap(true);
    v->addWidget(pathLine);
    if (mode) {
        _type = new QLabel(QStringLiteral("类型：") + PermissionBits::typeName(*mode), this);
        _type->setObjectName(QStringLiteral("typeLine"));
        v->addWidget(_type);
    }
    v->addWidget(_buildPermSection(QStringLiteral("所有者"), 0));
    v->addWidget(_buildPermSection(QStringLiteral("所属组"), 1));
    v->addWidget(_buildPermSection(QStringLiteral("其他用户"), 2));
    _octal = new QLabel(this);
    _octal->setObjectName(QStringLiteral("octalText"));
    v->addWidget(_octal);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    _ok = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(_ok);
    v->addLayout(buttons);

    const std::uint32_t start = mode ? (*mode & PermissionBits::kNineBits) : PermissionBits::kUnknownStart;
    for (int i = 0; i < 9; ++i) {
        _boxes[static_cast<std::size_t>(i)]->setChecked(start & (0400u >> i));
    }
    _calcOctal();
    for (QCheckBox *b : _boxes) {
        connect(b, &QCheckBox::toggled, this, [this] { _calcOctal(); });
    }
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(_ok, &QPushButton::clicked, this, [this] { emit chosen(chosenBits()); });
}

QWidget *SftpPermissionDialog::_buildPermSection(const QString &title, int section) {
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 4, 0, 4);
    auto *heading = new QLabel(title, box);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    v->addWidget(heading);
    auto *row = new QHBoxLayout;
    const char *names[] = {"可读", "可写", "可执行"};
    for (int bit = 0; bit < 3; ++bit) {
        auto *check = new QCheckBox(QString::fromUtf8(names[bit]), box);
        _boxes[static_cast<std::size_t>(section * 3 + bit)] = check;
        row->addWidget(check);
    }
    row->addStretch(1);
    v->addLayout(row);
    return box;
}

std::uint32_t SftpPermissionDialog::chosenBits() const {
    std::uint32_t bits = 0;
    for (int i = 0; i < 9; ++i) {
        if (_boxes[static_cast<std::size_t>(i)]->isChecked()) {
            bits |= 0400u >> i;
        }
    }
    return bits;
}

QString SftpPermissionDialog::octalText() const { return PermissionBits::octalText(chosenBits()); }

void SftpPermissionDialog::_calcOctal() { _octal->setText(QStringLiteral("当前权限：") + octalText()); }

void SftpPermissionDialog::closeDialog() { SftpNameDialog::closeDialogOf(this); }

} // namespace tolvex
