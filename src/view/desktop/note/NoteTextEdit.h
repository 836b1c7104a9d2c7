#pragma once

#include <QTextEdit>

namespace tolvex {

// The rich-text editor's text area. Copying inside it keeps the Delta
// attributes exactly; pasted HTML is cut down to the attributes a note
// carries; links are shown, never opened.
class NoteTextEdit : public QTextEdit {
    Q_OBJECT
public:
    static constexpr const char *kDeltaMime = "application/x-tolvex-delta";

    explicit NoteTextEdit(QWidget *parent = nullptr);

    // Public for the tests' paste, which goes through the same path as Ctrl+V.
    void pasteMime(const QMimeData *source) { insertFromMimeData(source); }
    QMimeData *copyMime() const { return createMimeDataFromSelection(); }

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace tolvex
