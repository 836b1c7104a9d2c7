#pragma once

#include "core/model/shortcut/ShortcutModel.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tolvex {

class TermLogic;

// The field of a binding's key: shows the key in upper case ("None" when
// empty); while focused, the next key press becomes the binding's key. It
// consumes every key event it gets, so none reaches the terminal behind.
class ShortcutKeyField : public QWidget {
    Q_OBJECT
public:
    ShortcutKeyField(TermLogic *logic, int index, QWidget *parent);
    QString text() const;
    void setIndex(int index) { _index = index; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TermLogic *_logic;
    int _index;
};

// One binding: the Ctrl, Shift and Alt toggles and the key field over the
// binding's description.
class ShortcutCell : public QWidget {
    Q_OBJECT
public:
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

// The shortcut editor: two columns of cells, 800 wide, one per binding in
// list order.
class ShortcutWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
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
