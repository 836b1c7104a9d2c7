#pragma once

#include <QWidget>

class QVBoxLayout;

namespace tolvex {

// Group management, the editor dialog's second tab: one row per group with
// edit and delete, an add button, and an empty state without groups.
class CommandGroup : public QWidget {
    Q_OBJECT
public:
    explicit CommandGroup(QWidget *parent = nullptr);

private:
    void _rebuild();

    QVBoxLayout *_rows;
    QWidget *_list = nullptr;
};

} // namespace tolvex
