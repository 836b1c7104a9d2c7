#include "view/desktop/term/ShortcutCell.h"

#include "session/termpage/TermLogic.h"
#include "view/desktop/term/ShortcutWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvex {

static_assert(2 * ShortcutCell::kWidth + 2 * ShortcutWidget::kMargin + ShortcutWidget::kSpacingAcross ==
              ShortcutWidget::kWidth);

ShortcutCell::ShortcutCell(TermLogic *logic, int index, QWidget *parent)
    : QWidget(parent), _logic(logic), _index(index) {
    setObjectName(QStringLiteral("shortcutCell"));
    setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    const char *labels[3] = {"Ctrl", "Shift", "Alt"};
    for (int i = 0; i < 3; ++i) {
        auto *b = new QPushButton(QString::fromLatin1(labels[i]), this);
        b->setObjectName(QStringLiteral("toggle") + QString::fromLatin1(labels[i]));
        b->setFixedSize(ShortcutKeyField::kHeight, ShortcutKeyField::kHeight);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b);
        _toggles[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] {
            const auto *current = _key->binding();
            if (!current) {
                return;
            }
            ShortcutModel edited = *current;
            bool &flag = i == 0 ? edited.isCtrlEnabled : i == 1 ? edited.isShiftEnabled : edited.isAltEnabled;
            flag = !flag;
            _logic->updateShortcutModel(_index, edited);
        });
    }
    _key = new ShortcutKeyField(logic, index, this);
    row->addWidget(_key, 1);
    column->addLayout(row);
    _description = new QLabel(this);
    _description->setObjectName(QStringLiteral("shortcutDescription"));
    _description->setStyleSheet(QStringLiteral("font-size:13px;"));
    column->addWidget(_description);
    column->addStretch(1);
    refresh();
}

void ShortcutCell::refresh() {
    const auto *b = _key->binding();
    if (!b) {
        return;
    }
    const bool on[3] = {b->isCtrlEnabled, b->isShiftEnabled, b->isAltEnabled};
    for (int i = 0; i < 3; ++i) {
        _toggles[i]->setChecked(on[i]);
        _toggles[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;"
                                                  "padding:0;font-size:11px;font-weight:600;}")
                                       .arg(on[i] ? QStringLiteral("#2B64F6") : QStringLiteral("#1E1F22")));
    }
    _description->setText(b->description);
    _key->update();
}

} // namespace tolvex
