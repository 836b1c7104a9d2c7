#pragma once

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QWidget>

#include <optional>

class QTimeLine;

namespace tolvex {

// A rounded bar with a centred label whose fill glides to each new fraction.
// A click emits clicked().
class SmoothProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 18;
    static constexpr int kAnimationMs = 500;
    static constexpr int kFrameMs = 40; // 25 frames a second: a glide still, at 40 % of the paints of 60

    SmoothProgressBar(double fraction, QString label, QColor fill, std::optional<QColor> track = std::nullopt,
                      QWidget *parent = nullptr);

    // A different fraction animates from the previous one; an equal one leaves the bar alone.
    void setValues(double fraction, const QString &label, const QColor &fill, std::optional<QColor> track);

    double fraction() const { return _fraction; }
    double oldPercent() const { return _oldPercent; }
    double shownFraction() const { return _shown; } // the fraction drawn now, held to 0..1
    QString label() const { return _label; }
    QColor fillColor() const { return _fill; }
    bool animating() const;

    QSize sizeHint() const override { return {120, kHeight}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double _fraction;
    double _oldPercent;
    double _shown;
    QString _label;
    QStaticText _labelText;
    QFont _labelFont;
    QColor _fill;
    QColor _track;
    QTimeLine *_anim;
    double _animFrom = 0;
    double _paintedEdge = -1; // where the last paint put the fill's edge, in pixels
};

} // namespace tolvex
