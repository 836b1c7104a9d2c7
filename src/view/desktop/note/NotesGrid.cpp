#include "view/desktop/note/NotesGrid.h"

#include "view/desktop/note/NoteCard.h"

#include <QScrollBar>

namespace tolvex {

NotesGrid::NotesGrid(Rx<QString> *hoveredId, QWidget *parent) : QScrollArea(parent), _hoveredId(hoveredId) {
    setObjectName(QStringLiteral("notesGrid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _inner = new QWidget;
    _inner->setObjectName(QStringLiteral("notesGridInner"));
    _inner->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(_inner);
    _hoveredId->watch(this, [this] { _showHover(); });
    setNotes({});
}

void NotesGrid::setNotes(const std::vector<std::shared_ptr<NoteModel>> &notes) {
    // A card may be the sender of what changed the list.
    for (NoteCard *card : _cards) {
        card->hide();
        card->deleteLater();
    }
    _cards.clear();
    std::vector<std::shared_ptr<NoteModel>> cells{nullptr};
    cells.insert(cells.end(), notes.begin(), notes.end());
    for (const auto &note : cells) {
        auto *card = new NoteCard(note, _inner);
        _cards << card;
        connect(card, &NoteCard::hoverChanged, this, [this, card](bool inside) {
            if (inside) {
                _hoveredId->set(card->hoverId());
            } else if (_hoveredId->value() == card->hoverId()) {
                _hoveredId->set(QString());
            }
        });
        if (note) {
            connect(card, &NoteCard::tapped, this, [this, note] { emit noteTapped(note); });
            connect(card, &NoteCard::optionsRequested, this, [this, note] { emit optionsRequested(note); });
        } else {
            connect(card, &NoteCard::tapped, this, &NotesGrid::addTapped);
        }
        card->show();
    }
    _showHover();
    _place();
}

void NotesGrid::_showHover() {
    for (NoteCard *card : _cards) {
        card->setHovered(card->hoverId() == _hoveredId->value());
    }
}

void NotesGrid::_place() {
    const int width = viewport()->width() - 1;
    // Whole pixels: an even width keeps the cell exactly twice as wide as high.
    const int cellH = std::max(40, (width - kGap * (kColumns - 1)) / kColumns) / 2;
    const int cellW = 2 * cellH;
    for (int i = 0; i < _cards.size(); ++i) {
        const int row = i / kColumns;
        const int col = i % kColumns;
        _cards[i]->setGeometry(col * (cellW + kGap), row * (cellH + kGap), cellW, cellH);
    }
    const int rows = (int(_cards.size()) + kColumns - 1) / kColumns;
    _inner->resize(std::max(width, 1), std::max(1, rows * cellH + (rows - 1) * kGap));
}

void NotesGrid::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    _place();
}

} // namespace tolvex
