#pragma once

#include <QWidget>

namespace tolvex {

// The view of one pane of the terminal page: the pane's current session in a
// terminal view, with shortcuts, command hints, reconnect on Enter, cd
// tracking, right click, copy on select, font changes and highlighting.
class TermWidget : public QWidget {
    Q_OBJECT
public:
    explicit TermWidget(int index, QWidget *parent = nullptr); // 0 main, 1 split
    ~TermWidget() override;

    int index() const { return _index; }

private:
    int _index;
};

} // namespace tolvex
