#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QTimeLine;

namespace tolvex {

class AnimationGate;

// The card over a disconnected session: a pulsing link-off icon and how to
// reconnect. The icon pulses only while the card can be seen.
class DisconnectedCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 180;
    static constexpr int kIconSize = 56;
    static constexpr int kPulseMs = 500;
    // A slow fade needs no more than 25 frames a second; the display's 60
    // more than doubled the idle cost of a disconnected tab.
    static constexpr int kPulseFrameMs = 40;
    static constexpr int kBlurMargin = 24;
    static constexpr int kIconTop = 34;

    explicit DisconnectedCard(QWidget *parent = nullptr);

    QString text() const;
    bool isPulsing() const;
    // The part of the card that the pulse repaints.
    QRect iconRect() const;
    void setColors(const QColor &background, const QColor &text);
    // The widget behind the card, shown blurred through it.
    void setBackdrop(QWidget *backdrop);
    // The card without its icon (kept drawn), and the icon, in the card's
    // coordinates.
    const QPixmap &face();
    void paintIcon(QPainter &p);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refreshBackdrop();
    void paintFace(QPainter &p);

    QTimeLine *_pulse;
    AnimationGate *_gate;
    QWidget *_pulseView;
    QPointer<QWidget> _backdrop;
    QPixmap _icon;
    QPixmap _face;
    QImage _blurred;
    double _opacity = 1.0;
    QColor _background{0x28, 0x2A, 0x36};
    QColor _text{Qt::white};
};

} // namespace tolvex
