#pragma once

#include <QWidget>

namespace tolvex {

// The picture (200 × 200, below a top margin of 4 % of the window's width)
// above a line of text that the snippet views show when they have no rows.
class CommandEmptyState : public QWidget {
    Q_OBJECT
public:
    CommandEmptyState(const QString &text, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_spacer;
};

} // namespace tolvex
