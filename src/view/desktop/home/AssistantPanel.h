#pragma once

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QToolButton;
class QVariantAnimation;

namespace tolvex {

class AiLogic;

// The floating assistant panel over the home window: 380 wide, 94 % of the
// window's height, docked left or right, slid out of the window while hidden.
class AssistantPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kSideMargin = 15;
    static constexpr int kAnimationMs = 300;

    // Builds the assistant view; empty: the assistant page (AiPage).
    using ContentBuilder = std::function<QWidget *()>;

    explicit AssistantPanel(QWidget *parent, ContentBuilder content = {});

    // The panel's resting rectangle for the current flags in a window of that size.
    QRect targetGeometry(const QSize &window) const;
    double targetOpacity() const;
    double opacity() const { return _opacity; }
    bool isAnimating() const;

    QToolButton *leftButton() const { return _left; }
    QToolButton *rightButton() const { return _right; }
    QToolButton *closeButton() const { return _close; }

    // The window was resized: jump to the resting place.
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animate();
    void placeButtons();

    AiLogic *_ai = nullptr;
    QWidget *_content = nullptr;
    QToolButton *_left = nullptr;
    QToolButton *_right = nullptr;
    QToolButton *_close = nullptr;
    QVariantAnimation *_anim = nullptr;
    QGraphicsOpacityEffect *_effect = nullptr;
    QRect _from;
    QRect _to;
    double _fromOpacity = 0;
    double _toOpacity = 0;
    double _opacity = 0;
};

} // namespace tolvex
