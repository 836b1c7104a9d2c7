#pragma once

#include <QIcon>
#include <QWidget>

class QVariantAnimation;

namespace tolvex {

// An icon whose opacity breathes: 0.1 + 0.9 x a value that runs 0 -> 1 in one
// period and back in the next, while the widget can be seen.
class BreathEffectWidget : public QWidget {
    Q_OBJECT
public:
    BreathEffectWidget(const QIcon &icon, int periodMs, int size = 16, QWidget *parent = nullptr);

    qreal opacity() const { return 0.1 + 0.9 * _value; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon _icon;
    int _size;
    qreal _value = 0;
    QVariantAnimation *_animation;
};

// Wraps an icon into a breathing widget.
class BreathEffectExtension {
public:
    static BreathEffectWidget *breath(const QIcon &icon, int periodMs, QWidget *parent = nullptr);
};

} // namespace tolvex
