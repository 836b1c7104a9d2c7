#include "view/desktop/note/NoteTextEdit.h"

#include "view/desktop/note/delta/DeltaCodec.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>

#include <memory>

namespace tolvex {

namespace notetextedit {

// Inserts operations at the cursor, through a document of their own so that
// they get the same formats as a loaded note.
void insertOps(QTextCursor &cursor, const DeltaCodec::Ops &ops, QTextDocument *target) {
    QTextDocument scratch;
    scratch.setDefaultFont(target->defaultFont());
    DeltaCodec::load(scratch, ops);
    QTextCursor all(&scratch);
    all.select(QTextCursor::Document);
    // Embeds keep their picture in the target too.
    for (QTextBlock b = scratch.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat()) {
                const QUrl name(f.toImageFormat().name());
                target->addResource(QTextDocument::ImageResource, name,
                                    scratch.resource(QTextDocument::ImageResource, name));
            }
        }
    }
    cursor.insertFragment(all.selection());
}

} // namespace notetextedit

NoteTextEdit::NoteTextEdit(QWidget *parent) : QTextEdit(parent) {
    setObjectName(QStringLiteral("noteTextEdit"));
    setAcceptRichText(true);
    setTextInteractionFlags(Qt::TextEditorInteraction);
}

QMimeData *NoteTextEdit::createMimeDataFromSelection() const {
    // Qt's own selection data lists a fixed set of formats: copy it into plain data.
    std::unique_ptr<QMimeData> base(QTextEdit::createMimeDataFromSelection());
    auto *data = new QMimeData;
    data->setText(base->text());
    data->setHtml(base->html());
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextDocument scratch;
        QTextCursor(&scratch).insertFragment(cursor.selection());
        data->setData(QString::fromLatin1(kDeltaMime), QByteArray::fromStdString(DeltaCodec::save(scratch).dump()));
    }
    return data;
}

bool NoteTextEdit::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasFormat(QString::fromLatin1(kDeltaMime)) || source->hasHtml() || source->hasText();
}

void NoteTextEdit::insertFromMimeData(const QMimeData *source) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (source->hasFormat(QString::fromLatin1(kDeltaMime))) {
        const auto ops = DeltaCodec::parse(QString::fromUtf8(source->data(QString::fromLatin1(kDeltaMime))));
        if (ops) {
            notetextedit::insertOps(cursor, *ops, document());
            cursor.endEditBlock();
            return;
        }
    }
    if (source->hasHtml()) {
        QTextDocument foreign;
        foreign.setDefaultFont(document()->defaultFont());
        foreign.setHtml(source->html());
        notetextedit::insertOps(cursor, DeltaCodec::fromForeign(foreign), document());
    } else if (source->hasText()) {
        // Plain text takes the attributes in force at the cursor.
        cursor.insertText(source->text());
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

QVariant NoteTextEdit::loadResource(int, const QUrl &) {
    // The document's own pictures are found before this is asked; nothing is
    // read from disk or the network.
    return QVariant();
}

} // namespace tolvex
