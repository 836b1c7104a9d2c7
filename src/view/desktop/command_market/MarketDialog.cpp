/*
 * Builds a titled dialog as one column: the heading, then the content, then a button row whose
 * leading stretch pushes the buttons to the right. Colours are taken once in the constructor, so
 * an open dialog keeps them when the look changes. A button ends the dialog by accept or reject,
 * and because of WA_DeleteOnClose that also deletes it.
 */
#include "view/desktop/command_market/MarketDialog.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

MarketDialog::MarketDialog(const QString &title, bool nearBlack, QWidget *parent)
    : QDialog(parent), _title(title), _nearBlack(nearBlack) {
    setObjectName(QStringLiteral("MarketDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    const AppColorScheme c = CustomAppTheme::currentColors();
    const QColor paper = nearBlack ? dialogColor() : c.surface;
    const QColor ink = nearBlack ? QColor(Qt::white) : c.onSurface;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, paper);
    pal.setColor(QPalette::WindowText, ink);
    setPalette(pal);
    // The rule cascades to labels inside added content too, so they get the ink colour without
    // styling of their own.
    setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(CustomAppTheme::css(ink)));

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 16, 20, 16);
    _column->setSpacing(12);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    _column->addWidget(heading);
    _buttons = new QWidget(this);
    auto *row = new QHBoxLayout(_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    _column->addWidget(_buttons);
}

void MarketDialog::addContent(QWidget *content) {
    content->setParent(this);
    // The button row is the last item, so count() - 1 inserts just above it: with heading and row
    // the count is 2 and the content lands at index 1.
    _column->insertWidget(_column->count() - 1, content, 1);
}

QPushButton *MarketDialog::addButton(const QString &text, bool accepts) {
    auto *b = new QPushButton(text, _buttons);
    b->setCursor(Qt::PointingHandCursor);
    if (accepts && _nearBlack) {
        b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,0.45);"
                                        " border: none; border-radius: 6px; padding: 6px 18px; }"));
    }
    connect(b, &QPushButton::clicked, this, accepts ? &QDialog::accept : &QDialog::reject);
    _buttons->layout()->addWidget(b);
    return b;
}

// Compares the exact text and searches the button row alone; a button inside the content is not
// found. Returns null when nothing matches.
QPushButton *MarketDialog::button(const QString &text) const {
    for (auto *b : _buttons->findChildren<QPushButton *>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

} // namespace tolvex
