#pragma once

#include "core/model/shortcut/ShortcutModel.h"

#include <QWidget>

namespace tolvex {

class TermLogic;

// The field of a binding's key: shows the key in upper case ("None" when
// empty); while focused, the next key press becomes the binding's key. It
// consumes every key event it gets, so none reaches the terminal behind.
class ShortcutKeyField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;

    ShortcutKeyField(TermLogic *logic, int index, QWidget *parent);
    QString text() const;
    // The binding shown, or null past the end of the list.
    const ShortcutModel *binding() const;
    void setIndex(int index) { _index = index; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TermLogic *_logic;
    int _index;
};

} // namespace tolvex
