#pragma once

#include "view/desktop/term/ShortcutCell.h"

#include <QList>
#include <QWidget>

class QGridLayout;

namespace tolvex {

class TermLogic;

// The shortcut editor: two columns of cells, 800 wide, one per binding in
// list order.
class ShortcutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kMargin = 16;
    static constexpr int kSpacingAcross = 16;
    static constexpr int kSpacingDown = 8;

    explicit ShortcutWidget(TermLogic *logic, QWidget *parent = nullptr);
    // Shows the list as it is now; cells are updated in place so a focused
    // key field keeps its focus.
    void rebuild();
    QList<ShortcutCell *> cells() const { return _cells; }

private:
    TermLogic *_logic;
    QGridLayout *_grid;
    QList<ShortcutCell *> _cells;
};

} // namespace tolvex
