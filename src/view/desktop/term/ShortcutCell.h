#pragma once

#include "view/desktop/term/ShortcutKeyField.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvex {

class TermLogic;

// One binding: the Ctrl, Shift and Alt toggles and the key field over the
// binding's description.
class ShortcutCell : public QWidget {
    Q_OBJECT
public:
    // Two cells side by side fill the editor's width between its margins.
    static constexpr int kWidth = 376;
    static constexpr int kHeight = kWidth / 4;

    ShortcutCell(TermLogic *logic, int index, QWidget *parent);
    void refresh();
    QPushButton *toggle(int which) const { return _toggles[which]; } // 0 Ctrl, 1 Shift, 2 Alt
    ShortcutKeyField *keyField() const { return _key; }
    QLabel *description() const { return _description; }

private:
    TermLogic *_logic;
    int _index;
    QPushButton *_toggles[3];
    ShortcutKeyField *_key;
    QLabel *_description;
};

} // namespace tolvex
