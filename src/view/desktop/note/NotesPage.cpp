#include "view/desktop/note/NotesPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/logic/stores/note/NotesServiceLogic.h"
#include "core/logic/stores/note_group/NoteGroupsServiceLogic.h"
#include "core/logic/pages/notes/NotesLogic.h"
#include "view/common/widget/BottomSheet.h"
#include "view/desktop/note/NoteDialogs.h"
#include "view/desktop/note/NoteEditorMarkdownPage.h"
#include "view/desktop/note/NoteEditorPage.h"
#include "view/desktop/note/NotesGrid.h"
#include "view/desktop/note/NotesWiring.h"
#include "core/common/theme/CustomAppTheme.h"
#include "view/common/SearchField.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

NotesPage::NotesPage(QWidget *parent)
    : QWidget(parent), _logic(notesLogic()), _notes(Registry::put<NotesServiceLogic>()),
      _groups(Registry::put<NoteGroupsServiceLogic>()) {
    setObjectName(QStringLiteral("NotesPage"));
    _stack = new QStackedLayout(this);
    _gridView = new QWidget(this);
    auto *layout = new QVBoxLayout(_gridView);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _search = new QLineEdit(_gridView);
    _search->setObjectName(QStringLiteral("noteSearch"));
    _search->setPlaceholderText(QStringLiteral("搜索框"));
    SearchField::addSearchIcon(_search, CustomAppTheme::currentColors().hintColor);
    SearchField::addClearButton(_search, CustomAppTheme::currentColors().hintColor);
    _search->setText(_logic->state.keyword());
    row->addWidget(_search, 1);
    connect(_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { startDetached(_logic->searchNotes(text)); });

    _groupBox = new QComboBox(_gridView);
    _groupBox->setObjectName(QStringLiteral("noteGroupFilter"));
    _groupBox->setMinimumWidth(150);
    _groupBox->setPlaceholderText(QStringLiteral("无分组"));
    row->addWidget(_groupBox);
    connect(_groupBox, &QComboBox::activated, this, [this](int index) {
        QString value = index >= 0 ? _groupBox->itemData(index).toString() : QString();
        startDetached(_logic->filterNotesByGroup(value.isEmpty() ? QStringLiteral("all") : value));
    });
    _groups->state->noteGroups.watch(this, [this] { _fillGroups(); });
    _logic->state.groupId.watch(this, [this] { _fillGroups(); });
    _fillGroups();

    _addGroup = new QToolButton(_gridView);
    _addGroup->setObjectName(QStringLiteral("addNoteGroup"));
    _addGroup->setText(QStringLiteral("＋"));
    _addGroup->setToolTip(QStringLiteral("新建分组"));
    _manageGroups = new QToolButton(_gridView);
    _manageGroups->setObjectName(QStringLiteral("manageNoteGroups"));
    _manageGroups->setText(QStringLiteral("✎"));
    _manageGroups->setToolTip(QStringLiteral("分组管理"));
    for (auto *b : {_addGroup, _manageGroups}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("QToolButton{font-size:18px;padding:2px 8px;}"));
        row->addWidget(b);
    }
    connect(_addGroup, &QToolButton::clicked, this, [this] { _logic->addGroupDialog(this); });
    connect(_manageGroups, &QToolButton::clicked, this, [this] { NoteDialogs::manageGroups(*_logic); });
    layout->addLayout(row);

    _grid = new NotesGrid(&hoveredId, _gridView);
    layout->addWidget(_grid, 1);
    connect(_grid, &NotesGrid::addTapped, this, &NotesPage::openNewNoteSheet);
    connect(_grid, &NotesGrid::noteTapped, this, [this](std::shared_ptr<NoteModel> note) { _logic->openEditor(note); });
    connect(_grid, &NotesGrid::optionsRequested, this, &NotesPage::openNoteOptions);
    _notes->state->notes.watch(this, [this] { _grid->setNotes(_notes->state->notes.items()); });
    _grid->setNotes(_notes->state->notes.items());
    _stack->addWidget(_gridView);

    // The store reloads whole when the page opens: a stored search or filter
    // is applied again once that load has arrived.
    if (!_logic->state.keyword().isEmpty() ||
        (!_logic->state.groupId().isEmpty() && _logic->state.groupId() != QLatin1String("all"))) {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = _notes->state->notes.watch(this, [this, once] {
            QObject::disconnect(*once);
            if (!_logic->state.keyword().isEmpty()) {
                startDetached(_logic->searchNotes(_logic->state.keyword()));
            } else {
                startDetached(_logic->filterNotesByGroup(_logic->state.groupId()));
            }
        });
    }

    _logic->state.isEditing.watch(this, [this] { _showMode(); });
    _logic->state.currentNote.watch(this, [this] { _showMode(); });
    _showMode();
}

NotesPage::~NotesPage() {
    if (_editor) {
        startDetached(_logic->saveOpenEditor());
    }
}

NoteEditorPage *NotesPage::richEditor() const { return qobject_cast<NoteEditorPage *>(_editor); }

NoteEditorMarkdownPage *NotesPage::markdownEditor() const { return qobject_cast<NoteEditorMarkdownPage *>(_editor); }

void NotesPage::_fillGroups() {
    const QString current = _logic->state.groupId().isEmpty() ? QStringLiteral("all") : _logic->state.groupId();
    QSignalBlocker block(_groupBox);
    _groupBox->clear();
    _groupBox->addItem(QStringLiteral("全部分组"), QStringLiteral("all"));
    for (const auto &g : _groups->state->noteGroups) {
        _groupBox->addItem(g->name, g->id);
    }
    _groupBox->setCurrentIndex(_groupBox->findData(current));
}

void NotesPage::_showMode() {
    const auto note = _logic->state.currentNote();
    const bool editing = _logic->state.isEditing() && note;
    if (_editor && (!editing || note != _editorNote)) {
        // Another note replaces this one: keep what was typed.
        if (editing) {
            startDetached(_logic->saveOpenEditor());
        }
        _stack->removeWidget(_editor);
        _editor->hide();
        _editor->deleteLater();
        _editor = nullptr;
        _editorNote.reset();
    }
    if (editing && !_editor) {
        _editorNote = note;
        if (note->type == 1) {
            _editor = new NoteEditorMarkdownPage(*_logic, note, this);
        } else {
            _editor = new NoteEditorPage(*_logic, note, this);
        }
        _stack->addWidget(_editor);
    }
    _stack->setCurrentWidget(_editor ? _editor : _gridView);
}

void NotesPage::openNewNoteSheet() {
    QPointer<NotesPage> self(this);
    BottomSheet::show(this, {QStringLiteral("富文本"), QStringLiteral("MarkDown")}, [self](int index) {
        if (!self) {
            return;
        }
        self->_logic->openEditor(self->_logic->createNewNote(index == 0 ? 0 : 1));
    });
}

void NotesPage::openNoteOptions(std::shared_ptr<NoteModel> note) {
    NotesLogic *logic = _logic;
    BottomSheet::show(
        this, {QStringLiteral("更改分组"), QStringLiteral("锁定"), QStringLiteral("删除")}, [logic, note](int index) {
            switch (index) {
            case 0: NoteDialogs::changeGroup(*logic, note); break;
            case 1:
                showToastFlat(QStringLiteral("该功能内部测试中"), QStringLiteral("提示"), ToastKind::warning);
                break;
            default: NoteDialogs::deleteNote(*logic, note->id); break;
            }
        });
}

} // namespace tolvex
