#include "view/desktop/term/ShortcutWidget.h"

#include "core/common/theme/CustomAppTheme.h"
#include "session/termpage/TermLogic.h"
#include "view/desktop/term/KeyLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

ShortcutWidget::ShortcutWidget(TermLogic *logic, QWidget *parent) : QWidget(parent), _logic(logic) {
    setObjectName(QStringLiteral("ShortcutWidget"));
    setFixedWidth(kWidth);
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(kMargin, 0, kMargin, 0);
    setAttribute(Qt::WA_TranslucentBackground);
    _grid->setHorizontalSpacing(kSpacingAcross);
    _grid->setVerticalSpacing(kSpacingDown);
    _grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // An edit shows at once, whoever else rebuilds the overlay.
    _logic->state.shortcuts.watch(this, [this] { rebuild(); });
    rebuild();
}

void ShortcutWidget::rebuild() {
    const int n = static_cast<int>(_logic->state.shortcuts.size());
    while (_cells.size() > n) {
        ShortcutCell *cell = _cells.takeLast();
        _grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    while (_cells.size() < n) {
        const int i = static_cast<int>(_cells.size());
        auto *cell = new ShortcutCell(_logic, i, this);
        _grid->addWidget(cell, i / 2, i % 2);
        _cells << cell;
    }
    for (auto *cell : _cells) {
        cell->refresh();
    }
    const int rows = (n + 1) / 2;
    setFixedHeight(rows > 0 ? rows * ShortcutCell::kHeight + (rows - 1) * kSpacingDown : 0);
}

} // namespace tolvex
