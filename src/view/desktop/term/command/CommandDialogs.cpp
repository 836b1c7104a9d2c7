#include "view/desktop/term/command/CommandDialogs.h"

#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/pages/command/CommandLogic.h"
#include "view/common/widget/InputError.h"
#include "view/common/widget/NewDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex::CommandDialogs {

namespace {

constexpr int kDialogWidth = 360;

struct DialogParts {
    QWidget *content = nullptr;
    QVBoxLayout *body = nullptr;
    QHBoxLayout *buttons = nullptr;
};

// A title, the body, then the buttons aligned to the end.
DialogParts makeDialogParts(const QString &title) {
    DialogParts parts;
    parts.content = new QWidget;
    auto *column = new QVBoxLayout(parts.content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(12);
    auto *heading = new QLabel(title, parts.content);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    parts.body = new QVBoxLayout;
    parts.body->setSpacing(6);
    column->addLayout(parts.body);
    parts.buttons = new QHBoxLayout;
    parts.buttons->addStretch(1);
    column->addLayout(parts.buttons);
    return parts;
}

QPushButton *addButton(DialogParts &parts, const QString &text, const QString &name) {
    auto *button = new QPushButton(text, parts.content);
    button->setObjectName(name);
    parts.buttons->addWidget(button);
    return button;
}

QLabel *addErrorLine(DialogParts &parts, const QString &name) {
    auto *error = new QLabel(parts.content);
    error->setObjectName(name);
    QPalette p = error->palette();
    p.setColor(QPalette::WindowText, QColor(0xE5, 0x39, 0x35));
    error->setPalette(p);
    error->hide();
    parts.body->addWidget(error);
    return error;
}

QDialog *showParts(const DialogParts &parts) { return showNewDialog(false, parts.content, kDialogWidth, 0, 16); }

void showDeleteRefused() {
    DialogParts parts = makeDialogParts(QStringLiteral("删除失败"));
    parts.body->addWidget(new QLabel(QStringLiteral("分组下存在命令，无法直接删除"), parts.content));
    QPushButton *ok = addButton(parts, QStringLiteral("Ok"), QStringLiteral("okButton"));
    QDialog *dialog = showParts(parts);
    dialog->setObjectName(QStringLiteral("deleteGroupRefused"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
}

QCoro::Task<> loadCategories(QPointer<QComboBox> field) {
    const QList<CommandMarketClassModel> classes = co_await CommandLogic::instance()->categories();
    if (!field) {
        co_return;
    }
    for (const CommandMarketClassModel &c : classes) {
        field->addItem(c.name, c.id);
    }
    field->setCurrentIndex(-1);
}

QCoro::Task<> postShare(QPointer<QDialog> dialog, std::shared_ptr<CommandModel> command, qint64 classId) {
    const bool shared = co_await CommandLogic::instance()->shareCommand(command, classId);
    if (shared && dialog) {
        dialog->accept();
    }
}

void showCategoryDialog(std::shared_ptr<CommandModel> command) {
    DialogParts parts = makeDialogParts(QStringLiteral("命令分类"));
    parts.body->addWidget(new QLabel(QStringLiteral("选择分类"), parts.content));
    auto *field = new QComboBox(parts.content);
    field->setObjectName(QStringLiteral("categoryField"));
    field->setPlaceholderText(QStringLiteral("选择分类"));
    field->setCurrentIndex(-1);
    parts.body->addWidget(field);
    QPushButton *cancel = addButton(parts, QStringLiteral("取消"), QStringLiteral("cancelButton"));
    QPushButton *ok = addButton(parts, QStringLiteral("确定"), QStringLiteral("okButton"));
    QDialog *dialog = showParts(parts);
    dialog->setObjectName(QStringLiteral("shareCategoryDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // One request at a time: a second tap while the first is out would share twice.
    auto pending = std::make_shared<bool>(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, command, pending] {
        if (field->currentIndex() < 0) {
            showToastFlat(QStringLiteral("输入不能为空"), QStringLiteral("请选择命令分类"), ToastKind::error);
            return;
        }
        if (*pending) {
            return;
        }
        *pending = true;
        startDetached([](QPointer<QDialog> d, std::shared_ptr<CommandModel> c, qint64 id,
                         std::shared_ptr<bool> busy) -> QCoro::Task<> {
            co_await postShare(d, c, id);
            *busy = false;
        }(dialog, command, field->currentData().toLongLong(), pending));
    });
    startDetached(loadCategories(field));
}

} // namespace

QDialog *showGroupDialog(std::shared_ptr<CommandGroupModel> group) {
    DialogParts parts = makeDialogParts(group ? QStringLiteral("修改分组") : QStringLiteral("添加分组"));
    parts.body->addWidget(new QLabel(QStringLiteral("分组名称"), parts.content));
    auto *name = new QLineEdit(group ? group->name : QString(), parts.content);
    name->setObjectName(QStringLiteral("groupNameField"));
    parts.body->addWidget(name);
    QLabel *error = addErrorLine(parts, QStringLiteral("groupNameError"));
    QPushButton *cancel = addButton(parts, QStringLiteral("取消"), QStringLiteral("cancelButton"));
    QPushButton *save = addButton(parts, QStringLiteral("保存"), QStringLiteral("saveButton"));
    QDialog *dialog = showParts(parts);
    dialog->setObjectName(QStringLiteral("commandGroupDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(name, &QLineEdit::textEdited, name, [name] { setInputError(name, false); });
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, name, error, group] {
        // Not trimmed: a name of spaces is a name.
        if (name->text().isEmpty()) {
            error->setText(QStringLiteral("请输入分组名称"));
            error->show();
            setInputError(name, true);
            return;
        }
        startDetached(CommandLogic::instance()->saveGroup(group, name->text()));
        dialog->accept();
    });
    return dialog;
}

void deleteGroup(const QString &groupId) {
    if (!CommandLogic::instance()->deleteGroup(groupId)) {
        showDeleteRefused();
    }
}

void shareCommand(std::shared_ptr<CommandModel> command) {
    if (!CommandLogic::instance()->canShare()) {
        return;
    }
    DialogParts parts = makeDialogParts(QStringLiteral("确认"));
    parts.body->addWidget(new QLabel(QStringLiteral("确定要将该命令分享到命令市场吗？"), parts.content));
    QPushButton *cancel = addButton(parts, QStringLiteral("取消"), QStringLiteral("cancelButton"));
    QPushButton *ok = addButton(parts, QStringLiteral("确定"), QStringLiteral("okButton"));
    QDialog *dialog = showParts(parts);
    dialog->setObjectName(QStringLiteral("shareConfirmDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, command] {
        dialog->accept();
        showCategoryDialog(command);
    });
}

} // namespace tolvex::CommandDialogs
