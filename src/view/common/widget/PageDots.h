#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tolvex {

// A row of page dots: the current one 16 x 8 in the primary colour, the others
// 8 x 8 in grey at 40 %, changing over 200 ms.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(int count, QWidget *parent = nullptr);

    void setCurrent(int index);
    int current() const { return _current; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _count;
    int _current = 0;
    int _previous = 0;
    qreal _progress = 1;
    QVariantAnimation *_animation;
};

} // namespace tolvex
