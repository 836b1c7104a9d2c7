#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QVariantAnimation;

namespace tolvex {

class AnimationGate;

// An icon drawn in a colour that runs from fromColor (transparent) to toColor
// (opaque) and back while breathing; in fromColor, still, otherwise. The
// colours are fixed at creation. It breathes only while it can be seen.
class BreathingIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 16;

    BreathingIcon(const QIcon &icon, const QColor &fromColor, const QColor &toColor, int durationMs,
                  bool isBreathing = false, QWidget *parent = nullptr);

    bool isBreathing() const { return _isBreathing; }
    // Starts the animation when switched on and it is not running; stops it
    // when switched off.
    void setBreathing(bool on);

    bool isAnimating() const;
    QColor currentColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon _icon;
    const QColor _fromColor;
    const QColor _toColor;
    bool _isBreathing = false;
    QColor _animated;
    QVariantAnimation *_animation;
    AnimationGate *_gate;
};

} // namespace tolvex
