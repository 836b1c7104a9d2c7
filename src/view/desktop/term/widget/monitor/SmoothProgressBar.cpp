#include "view/desktop/term/widget/monitor/SmoothProgressBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>

#include <algorithm>
#include <cmath>

namespace tolvex {

namespace {
const QColor kDefaultTrack(0xE0, 0xE0, 0xE0);
double clampFraction(double v) { return std::clamp(v, 0.0, 1.0); }
} // namespace

SmoothProgressBar::SmoothProgressBar(double fraction, QString label, QColor fill, std::optional<QColor> track,
                                     QWidget *parent)
    : QWidget(parent), _fraction(fraction), _oldPercent(fraction), _shown(clampFraction(fraction)),
      _label(std::move(label)), _fill(std::move(fill)), _track(track.value_or(kDefaultTrack)),
      _anim(new QTimeLine(kAnimationMs, this)) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    _anim->setEasingCurve(QEasingCurve::Linear);
    _anim->setUpdateInterval(kFrameMs);
    connect(_anim, &QTimeLine::valueChanged, this, [this](qreal t) {
        _shown = clampFraction(_animFrom + (_fraction - _animFrom) * t);
        // A small change moves the edge less than a pixel in most frames: those are not drawn.
        if (std::abs(_shown * width() - _paintedEdge) >= 0.5) {
            update();
        }
    });
    connect(_anim, &QTimeLine::finished, this, [this] {
        _shown = clampFraction(_fraction);
        update();
    });
}

void SmoothProgressBar::setValues(double fraction, const QString &label, const QColor &fill,
                                  std::optional<QColor> track) {
    const QColor trackColour = track.value_or(kDefaultTrack);
    const bool restyled = label != _label || fill != _fill || trackColour != _track;
    _label = label;
    _fill = fill;
    _track = trackColour;
    if (fraction != _fraction) {
        _oldPercent = _fraction;
        _fraction = fraction;
        _anim->stop();
        // A change the bar cannot show (under a pixel) is drawn at once rather than 30 frames of nothing.
        if (std::abs(clampFraction(fraction) - _shown) * width() < 1) {
            _shown = clampFraction(fraction);
        } else {
            _animFrom = _oldPercent;
            _anim->start();
        }
    } else if (!restyled) {
        return;
    }
    update();
}

bool SmoothProgressBar::animating() const { return _anim->state() == QTimeLine::Running; }

void SmoothProgressBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, (height() - kHeight) / 2.0, width(), kHeight);
    QPainterPath track;
    track.addRoundedRect(r, 6, 6);
    p.fillPath(track, _track);
    _paintedEdge = r.width() * _shown;
    if (_shown > 0) {
        QPainterPath filled;
        const QRectF part(r.left(), r.top(), r.width() * _shown, r.height());
        filled.addRoundedRect(part, 6, 6);
        // From two radii on the fill lies inside the track as it is; a shorter one is cut to the
        // track's rounded end, and a path clip costs a mask per frame.
        if (part.width() < 12) {
            filled = filled.intersected(track);
        }
        p.fillPath(filled, _fill);
    }
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(_track.lightnessF() > 0.5 && _shown < 0.5 ? QColor(0x30, 0x30, 0x30) : QColor(Qt::white));
    // The label is laid out once per text, not again in every frame of a glide.
    if (_labelText.text() != _label || _labelFont != f) {
        _labelText.setText(_label);
        _labelText.setTextFormat(Qt::PlainText);
        _labelText.prepare(QTransform(), f);
        _labelFont = f;
    }
    const QSizeF size = _labelText.size();
    p.drawStaticText(QPointF(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2), _labelText);
}

void SmoothProgressBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

} // namespace tolvex
