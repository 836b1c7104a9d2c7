#pragma once

#include "core/common/reactive/Observable.h"
#include "core/model/note/NoteModel.h"

#include <QScrollArea>

#include <memory>
#include <vector>

namespace tolvex {

class NoteCard;

// Four columns of cards, 8 px apart, each twice as wide as high; the add card
// first, then the notes in the given order.
class NotesGrid : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kGap = 8;

    // hoveredId is the page's: "add", a note's id, or "".
    NotesGrid(Rx<QString> *hoveredId, QWidget *parent = nullptr);

    void setNotes(const std::vector<std::shared_ptr<NoteModel>> &notes);
    // Cell 0 is the add card.
    const QList<NoteCard *> &cards() const { return _cards; }

signals:
    void addTapped();
    void noteTapped(std::shared_ptr<NoteModel> note);
    void optionsRequested(std::shared_ptr<NoteModel> note);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();
    void _showHover();

    Rx<QString> *_hoveredId;
    QWidget *_inner = nullptr;
    QList<NoteCard *> _cards;
};

} // namespace tolvex
