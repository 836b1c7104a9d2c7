#pragma once

#include "core/model/note/NoteModel.h"

#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;

namespace tolvex {

// A cell of the notes grid: the add card (no note) or a note's title, trimmed
// plain text, update time and options button. The hovered card is drawn
// darker (page background lightness x0.9, others x0.97).
class NoteCard : public QWidget {
    Q_OBJECT
public:
    explicit NoteCard(std::shared_ptr<NoteModel> note, QWidget *parent = nullptr);

    // "add" for the add card, else the note's id.
    QString hoverId() const;
    const std::shared_ptr<NoteModel> &note() const { return _note; }
    void setHovered(bool hovered);
    bool hovered() const { return _hovered; }
    QColor background() const;
    QToolButton *optionsButton() const { return _options; }
    QLabel *titleLabel() const { return _title; }
    QLabel *textLabel() const { return _text; }
    QLabel *timeLabel() const { return _time; }

signals:
    void tapped();
    void optionsRequested();
    void hoverChanged(bool inside);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _elide();

    std::shared_ptr<NoteModel> _note;
    QLabel *_title = nullptr;
    QLabel *_text = nullptr;
    QLabel *_time = nullptr;
    QToolButton *_options = nullptr;
    bool _hovered = false;
};

} // namespace tolvex
