/*
 * Shows the host groups as rows with a colour circle and opens a dialog to add or edit one. Adding
 * and editing share _groupDialog(), which passes the typed name to a callback, while the chosen
 * colour travels through the member _currentColor. The callback starts the store operation
 * detached and the dialog closes without waiting for it. The rows follow later, when the store's
 * group list reports a change and _rebuild() runs.
 */
#include "view/desktop/hosts/add/GroupsContent.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "core/common/util/Task.h"
#include "core/logic/stores/group/GroupServiceLogic.h"
#include "view/desktop/hosts/add/FormField.h"

#include <QColorDialog>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>

namespace tolvex {

namespace {

// Reads the form written by colorText(), alpha first: "80FF0000" is red at about half opacity. Six
// digits alone would give alpha 0, fully transparent. Text that is empty, not hexadecimal or too
// large for 32 bits gives grey.
QColor parseGroupColor(const QString &text) {
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(QRgb(v)) : QColor(Qt::gray);
}

} // namespace

// Pads to eight digits with zeros so that a low alpha keeps its place: alpha 0x0A over 2196F3
// becomes "0A2196F3".
QString GroupsContent::colorText(const QColor &c) {
    return QStringLiteral("%1").arg(uint(c.rgba()), 8, 16, QLatin1Char('0')).toUpper();
}

GroupsContent::GroupsContent(GroupServiceLogic *groups, QWidget *parent)
    : ListSection(QStringLiteral("分组管理"),
                  {QStringLiteral("addGroup"), QStringLiteral("groupRow"), QStringLiteral("editGroup"),
                   QStringLiteral("deleteGroup")},
                  parent),
      _groups(groups) {
    setObjectName(QStringLiteral("GroupsContent"));
    connect(this, &ListSection::addClicked, this, [this] { showAddGroupDialog(); });
    connect(this, &ListSection::editClicked, this, [this](const QString &id) { showEditGroupDialog(id); });
    // Deletes straight away, with no question to the user at this point.
    connect(this, &ListSection::deleteClicked, this,
            [this](const QString &id) { startDetached(_groups->deleteGroup(id)); });
    _groups->state->groups.watch(this, [this] { _rebuild(); });
    _rebuild();
}

void GroupsContent::_rebuild() {
    std::vector<Row> rows;
    for (const auto &g : _groups->state->groups) {
        // The colour is parsed here and copied with the name, so the row builder does not need the
        // model.
        rows.push_back({g->id, [name = g->name, color = parseGroupColor(g->color)](QWidget *row, QHBoxLayout *h) {
                            auto *circle = new QLabel(row);
                            circle->setFixedSize(30, 30);
                            // A radius of 15 on a 30 pixel square makes a full circle.
                            circle->setStyleSheet(
                                QStringLiteral("background:%1;border-radius:15px;").arg(CustomAppTheme::css(color)));
                            h->addWidget(circle);
                            h->addWidget(new QLabel(name, row), 1);
                        }});
    }
    setRows(rows);
}

// Opens the dialog and returns at once; the result arrives through onOk, which is not called on
// cancel. The picker starts from _currentColor, so a caller that wants another colour must set it
// first.
QDialog *GroupsContent::_groupDialog(const QString &title, const QString &name, bool withHex, const QString &okText,
                                     std::function<void(const QString &)> onOk) {
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("groupDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    const AppColorScheme c = CustomAppTheme::currentColors();
    const QColor bg = c.dark ? adjustColorBrightness(c.scaffoldBackground, 1.2) : c.scaffoldBackground;
    dialog->setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(CustomAppTheme::css(bg)));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tabTitle(title, dialog));
    auto *nameEdit = new QLineEdit(name, dialog);
    nameEdit->setObjectName(QStringLiteral("groupName"));
    layout->addWidget(labelled(QStringLiteral("分组名称"), nameEdit, dialog));
    auto *picker = new QColorDialog(_currentColor, dialog);
    picker->setObjectName(QStringLiteral("groupColor"));
    // A QColorDialog is a window of its own by default; as a plain widget it can sit inside the
    // layout.
    picker->setWindowFlags(Qt::Widget);
    // The surrounding dialog has its own buttons, and a native colour dialog could not be
    // embedded.
    picker->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    picker->setFixedWidth(std::max(300, picker->sizeHint().width()));
    if (!withHex) {
        // The edit dialog has no typed colour: hide the hexadecimal field.
        for (auto *edit : picker->findChildren<QLineEdit *>()) {
            // The field is recognised by its content, such as "#2196f3". The search covers only
            // the picker's children, so the name field is not affected.
            if (edit->text().startsWith(QLatin1Char('#'))) {
                edit->setVisible(false);
            }
        }
    }
    // Each change is kept on the page at once, even if the dialog is cancelled later. The next add
    // dialog then starts from that colour.
    connect(picker, &QColorDialog::currentColorChanged, this, [this](const QColor &col) { _currentColor = col; });
    layout->addWidget(picker);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("ok"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [dialog, nameEdit, onOk] {
        // The name is read before accept(), which closes the dialog and so leads to its deletion.
        onOk(nameEdit->text());
        dialog->accept();
    });
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

QDialog *GroupsContent::showAddGroupDialog() {
    return _groupDialog(QStringLiteral("添加分组"), QString(), true, QStringLiteral("添加"),
                        [this](const QString &name) {
                            auto group = std::make_shared<GroupModel>();
                            group->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                            group->name = name;
                            // The colour is read when OK is clicked, so it is the last one picked.
                            group->color = colorText(_currentColor);
                            group->syncStatus = 0;
                            group->version = 1;
                            group->hostNum = 0;
                            startDetached(_groups->addGroup(group));
                        });
}

QDialog *GroupsContent::showEditGroupDialog(const QString &groupId) {
    auto *store = _groups;
    auto group = store->getGroupById(groupId);
    if (!group) {
        return nullptr;
    }
    // Must come before _groupDialog(), which hands this colour to the picker. Without it, saving
    // only a new name would also overwrite the group's colour with the last one used.
    _currentColor = parseGroupColor(group->color);
    return _groupDialog(QStringLiteral("编辑分组"), group->name, false, QStringLiteral("保存"),
                        [this, store, group](const QString &name) {
                            group->name = name;
                            group->color = colorText(_currentColor);
                            startDetached(store->updateGroup(group));
                        });
}

} // namespace tolvex
