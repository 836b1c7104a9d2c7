#pragma once

#include "core/model/note/NoteModel.h"

#include <QDialog>

#include <memory>

namespace tolvex {

class NotesLogic;

// The notes page's dialogs. Each opens over the top window and deletes itself
// when closed; store writes are started without waiting.
class NoteDialogs {
public:
    NoteDialogs() = delete;

    // "新建分组": a name field and "确认"; an empty name stores nothing.
    static QDialog *addGroup(NotesLogic &logic);
    // "分组管理": every group as an editable name and a delete button.
    static QDialog *manageGroups(NotesLogic &logic);
    // "更改分组": the note's group, "无分组" storing "all".
    static QDialog *changeGroup(NotesLogic &logic, std::shared_ptr<NoteModel> note);
    // "删除笔记": asks, then deletes on "确定".
    static QDialog *deleteNote(NotesLogic &logic, const QString &noteId);
};

} // namespace tolvex
