#pragma once

#include <QWidget>

namespace tolvex {

// An invisible strip along the window's edge or corner; dragging it resizes the window.
class ResizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 8;

    ResizeGrip(Qt::Edges edges, QWidget *parent);
    Qt::Edges edges() const { return _edges; }

    // Places the grip along its edge of a host of that size.
    void place(const QSize &host);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    Qt::Edges _edges;
};

} // namespace tolvex
