/*
 * Draws a tile of the note grid: with a note it shows title, text, time and an options button, and
 * without one it is the tile for adding a note, painted as a plus sign. Clicks and pointer
 * movement leave as signals. The hover look is not switched here but comes back through
 * setHovered(), so the owner of the grid decides which tile is lit.
 */
#include "view/desktop/note/NoteCard.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

NoteCard::NoteCard(std::shared_ptr<NoteModel> note, QWidget *parent) : QWidget(parent), _note(std::move(note)) {
    setObjectName(_note ? QStringLiteral("noteCard") : QStringLiteral("addNoteCard"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    CustomAppTheme::watch(this, [this] { update(); });
    // The add tile returns before any label or layout is made, so code that touches the labels
    // must test _note first, as _elide() does.
    if (!_note) {
        setAccessibleName(QStringLiteral("新建笔记"));
        return;
    }
    auto *layout = new QVBoxLayout(this);
    // The grid decides the size; the labels elide to whatever it gives.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(14, 12, 8, 8);
    layout->setSpacing(6);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("noteTitle"));
    _title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;background:transparent;"));
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("noteText"));
    _text->setStyleSheet(QStringLiteral("font-size:13px;background:transparent;color:gray;"));
    layout->addWidget(_title);
    layout->addWidget(_text);
    layout->addStretch(1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    // The time is formatted once here, whereas title and text are read from the note again on each
    // resize.
    _time = new QLabel(_note->updatedAt.toLocal().format(u"yyyy-MM-dd HH:mm:ss"), this);
    _time->setObjectName(QStringLiteral("noteTime"));
    _time->setStyleSheet(QStringLiteral("font-size:12px;background:transparent;color:gray;"));
    bottom->addWidget(_time);
    _options = new QToolButton(this);
    _options->setObjectName(QStringLiteral("noteOptions"));
    _options->setText(QStringLiteral("⋮"));
    _options->setAutoRaise(true);
    _options->setToolTip(QStringLiteral("选项"));
    _options->setStyleSheet(QStringLiteral("QToolButton{font-size:18px;border:none;padding:0 6px;}"));
    bottom->addWidget(_options);
    layout->addLayout(bottom);
    connect(_options, &QToolButton::clicked, this, &NoteCard::optionsRequested);
    _elide();
}

// The add tile has no note id, so it answers with the fixed word "add".
QString NoteCard::hoverId() const { return _note ? _note->id : QStringLiteral("add"); }

void NoteCard::setHovered(bool hovered) {
    if (_hovered != hovered) {
        _hovered = hovered;
        update();
    }
}

// Derived from the page colour at each paint, so a theme change needs no more than a repaint.
QColor NoteCard::background() const {
    const QColor page = CustomAppTheme::currentColors().scaffoldBackground;
    return adjustColorBrightness(page, _hovered ? 0.9 : 0.97);
}

// Works from the note's full strings, not from what the labels hold, so widening the tile brings
// cut words back.
void NoteCard::_elide() {
    if (!_note) {
        return;
    }
    // 28 covers the side margins of 14 and 8 with 6 to spare; a tile 200 wide gives 172. The floor
    // of 20 keeps the width positive before the grid has sized the tile.
    const int w = std::max(20, width() - 28);
    _title->setText(_title->fontMetrics().elidedText(_note->title, Qt::ElideRight, w));
    QString text = _note->plainText.trimmed();
    // Line breaks become blanks, so the preview stays on one line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    _text->setText(_text->fontMetrics().elidedText(text, Qt::ElideRight, w));
    // The tooltip keeps the whole title within reach when the label is cut.
    _title->setToolTip(_note->title);
}

void NoteCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _elide();
}

void NoteCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, background());
    if (!_note) {
        const AppColorScheme c = CustomAppTheme::currentColors();
        QPen pen(c.onSurface);
        pen.setWidthF(3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        const QPointF mid = QRectF(rect()).center();
        // Taken from the shorter side so the plus fits any shape: a 200 by 100 tile gets arms of
        // 18, a sign 36 across.
        const qreal arm = std::min(width(), height()) * 0.18;
        p.drawLine(QPointF(mid.x() - arm, mid.y()), QPointF(mid.x() + arm, mid.y()));
        p.drawLine(QPointF(mid.x(), mid.y() - arm), QPointF(mid.x(), mid.y() + arm));
    }
}

void NoteCard::mouseReleaseEvent(QMouseEvent *event) {
    // A left click on the options button is consumed by that button, so it does not count as a tap
    // on the tile as well.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

void NoteCard::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    // Only reported; the background changes once setHovered() is called.
    emit hoverChanged(true);
}

// Qt sends no leave event when the pointer moves onto a child, so the options button does not end
// the hover.
void NoteCard::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    emit hoverChanged(false);
}

} // namespace tolvex
