#pragma once

#include <QSize>
#include <QWidget>

#include <functional>

namespace tolvex {

// Lays its child out in the space given and reports that space after every
// layout, so the owner knows the terminal area's size.
class TerminalContainer : public QWidget {
    Q_OBJECT
public:
    TerminalContainer(QWidget *child, std::function<void(QSize)> onSize, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _layout();

    QWidget *_child;
    std::function<void(QSize)> _onSize;
};

} // namespace tolvex
