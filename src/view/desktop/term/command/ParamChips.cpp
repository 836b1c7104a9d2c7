#include "view/desktop/term/command/ParamChips.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QLabel>

namespace tolvex {

namespace {
constexpr int kChipGap = 6;
} // namespace

ParamChips::ParamChips(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paramChips"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ParamChips::setNames(const QStringList &names) {
    if (names == _names) {
        return;
    }
    _names = names;
    qDeleteAll(_chips);
    _chips.clear();
    const AppColorScheme c = CustomAppTheme::currentColors();
    for (const QString &name : names) {
        auto *chip = new QLabel(name, this);
        chip->setObjectName(QStringLiteral("paramChip"));
        chip->setStyleSheet(QStringLiteral("QLabel { border: 1px solid %1; border-radius: 10px; padding: 2px 10px; "
                                           "min-width: 12px; }")
                                .arg(c.primary.name()));
        chip->adjustSize();
        chip->show();
        _chips.append(chip);
    }
    _place(width(), true);
    updateGeometry();
}

int ParamChips::_place(int width, bool move) const {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget *chip : _chips) {
        const QSize size = chip->sizeHint();
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + kChipGap;
            rowHeight = 0;
        }
        if (move) {
            chip->setGeometry(x, y, size.width(), size.height());
        }
        x += size.width() + kChipGap;
        rowHeight = std::max(rowHeight, size.height());
    }
    return y + rowHeight;
}

int ParamChips::heightForWidth(int width) const { return _place(width, false); }

QSize ParamChips::sizeHint() const { return {200, _place(std::max(width(), 200), false)}; }

void ParamChips::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place(width(), true);
}

} // namespace tolvex
