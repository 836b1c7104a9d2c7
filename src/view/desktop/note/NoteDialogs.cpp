#include "view/desktop/note/NoteDialogs.h"

#include "core/common/util/Task.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/Snackbar.h"
#include "view/common/widget/TopWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <map>

namespace tolvex {

namespace notedialogs {

QLabel *dialogTitle(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setStyleSheet(QStringLiteral("font-size:17px;font-weight:600;background:transparent;"));
    return title;
}

// The rows of the group-management list, kept by group id so that a field
// being typed in survives the store's reload after each keystroke.
class GroupRows : public QWidget {
public:
    GroupRows(NotesLogic &logic, QWidget *parent) : QWidget(parent), _logic(logic) {
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(6);
        _layout->addStretch(1);
        _logic.noteGroupsServiceLogic->state->noteGroups.watch(this, [this] { _sync(); });
        _sync();
    }

private:
    struct Row {
        QWidget *row;
        QLineEdit *name;
    };

    void _sync() {
        const auto &groups = _logic.noteGroupsServiceLogic->state->noteGroups;
        std::map<QString, Row> kept;
        for (const auto &g : groups) {
            auto found = _rows.find(g->id);
            if (found != _rows.end()) {
                if (!found->second.name->hasFocus() && found->second.name->text() != g->name) {
                    found->second.name->setText(g->name);
                }
                kept.insert(*found);
                _rows.erase(found);
            } else {
                kept.emplace(g->id, _makeRow(g->id, g->name));
            }
        }
        for (auto &[id, row] : _rows) {
            row.row->deleteLater();
        }
        _rows = std::move(kept);
        // Store order, top to bottom.
        int at = 0;
        for (const auto &g : groups) {
            QWidget *row = _rows.at(g->id).row;
            _layout->removeWidget(row);
            _layout->insertWidget(at++, row);
        }
    }

    Row _makeRow(const QString &id, const QString &name) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("groupRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *field = new QLineEdit(name, row);
        field->setObjectName(QStringLiteral("groupName"));
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("deleteGroup"));
        remove->setText(QStringLiteral("🗑"));
        remove->setToolTip(QStringLiteral("删除"));
        remove->setAutoRaise(true);
        h->addWidget(field, 1);
        h->addWidget(remove);
        NotesLogic *logic = &_logic;
        auto store = [logic, id](const QString &text) {
            if (text.isEmpty()) {
                return; // an emptied field keeps the last name
            }
            auto *groups = logic->noteGroupsServiceLogic;
            auto stored = groups->getGroupById(id);
            if (!stored) {
                return;
            }
            auto group = std::make_shared<NoteGroupModel>(*stored);
            group->name = text;
            startDetached(groups->updateGroup(group));
        };
        connect(field, &QLineEdit::textEdited, row, store);
        connect(field, &QLineEdit::returnPressed, row, [field, store] { store(field->text()); });
        connect(remove, &QToolButton::clicked, row, [logic, id, row] {
            for (const auto &note : logic->notesServiceLogic->allNotes()) {
                if (note->groupId == id) {
                    Snackbar::show(QStringLiteral("错误"), QStringLiteral("分组中还有笔记，无法删除"), 3000,
                                   row->window(), QColor(), Snackbar::Edge::top);
                    return;
                }
            }
            startDetached(logic->noteGroupsServiceLogic->deleteGroup(id));
        });
        return {row, field};
    }

    NotesLogic &_logic;
    QVBoxLayout *_layout = nullptr;
    std::map<QString, Row> _rows;
};

} // namespace notedialogs

QDialog *NoteDialogs::addGroup(NotesLogic &logic) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("newGroupContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notedialogs::dialogTitle(QStringLiteral("新建分组"), content));
    auto *label = new QLabel(QStringLiteral("分组名称"), content);
    label->setStyleSheet(QStringLiteral("background:transparent;"));
    layout->addWidget(label);
    auto *field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("groupNameField"));
    field->setPlaceholderText(QStringLiteral("分组名称"));
    layout->addWidget(field);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("确认"), content);
    ok->setObjectName(QStringLiteral("confirm"));
    row->addWidget(ok);
    layout->addLayout(row);
    QDialog *dialog = showNewDialog(true, content, 360, 220);
    dialog->setObjectName(QStringLiteral("newGroupDialog"));
    NotesLogic *l = &logic;
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, l] {
        const QString name = field->text();
        if (name.isEmpty()) {
            return;
        }
        auto group = std::make_shared<NoteGroupModel>();
        group->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        group->name = name;
        group->createdAt = l->now();
        group->updatedAt = group->createdAt;
        startDetached(l->noteGroupsServiceLogic->addGroup(group));
        dialog->accept();
    });
    QObject::connect(field, &QLineEdit::returnPressed, ok, &QPushButton::click);
    field->setFocus();
    return dialog;
}

QDialog *NoteDialogs::manageGroups(NotesLogic &logic) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("manageGroupsContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notedialogs::dialogTitle(QStringLiteral("分组管理"), content));
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("groupList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFixedSize(300, 500);
    scroll->setWidget(new notedialogs::GroupRows(logic, scroll));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    layout->addWidget(scroll);
    QDialog *dialog = showNewDialog(true, content, 340, 560);
    dialog->setObjectName(QStringLiteral("manageGroupsDialog"));
    return dialog;
}

QDialog *NoteDialogs::changeGroup(NotesLogic &logic, std::shared_ptr<NoteModel> note) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("changeGroupContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notedialogs::dialogTitle(QStringLiteral("更改分组"), content));
    auto *box = new QComboBox(content);
    box->setObjectName(QStringLiteral("groupChoice"));
    box->addItem(QStringLiteral("无分组"), QStringLiteral("all"));
    for (const auto &g : logic.noteGroupsServiceLogic->state->noteGroups) {
        box->addItem(g->name, g->id);
    }
    const QString current = note->groupId.isEmpty() ? QStringLiteral("all") : note->groupId;
    box->setCurrentIndex(box->findData(current));
    layout->addWidget(box);
    layout->addStretch(1);
    QDialog *dialog = showNewDialog(true, content, 340, 150);
    dialog->setObjectName(QStringLiteral("changeGroupDialog"));
    NotesLogic *l = &logic;
    QObject::connect(box, &QComboBox::activated, dialog, [dialog, box, note, l](int index) {
        note->groupId = index >= 0 ? box->itemData(index).toString() : QString();
        startDetached(l->notesServiceLogic->updateNote(note));
        dialog->accept();
    });
    return dialog;
}

QDialog *NoteDialogs::deleteNote(NotesLogic &logic, const QString &noteId) {
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("deleteNoteContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notedialogs::dialogTitle(QStringLiteral("删除笔记"), content));
    auto *text = new QLabel(QStringLiteral("是否确定删除该笔记?"), content);
    text->setStyleSheet(QStringLiteral("background:transparent;"));
    layout->addWidget(text);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), content);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = new QPushButton(QStringLiteral("确定"), content);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setStyleSheet(QStringLiteral("color:#F44336;"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    QDialog *dialog = showNewDialog(true, content, 340, 160);
    dialog->setObjectName(QStringLiteral("deleteNoteDialog"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    NotesLogic *l = &logic;
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, l, noteId] {
        startDetached(l->deleteNote(noteId));
        dialog->accept();
    });
    return dialog;
}

} // namespace tolvex
