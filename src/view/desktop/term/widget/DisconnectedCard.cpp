#include "view/desktop/term/widget/DisconnectedCard.h"

#include "core/i18n/Messages.h"
#include "view/common/TermViewIcons.h"
#include "view/common/widget/AnimationGate.h"
#include "view/common/widget/BlurredImage.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeLine>

#include <cmath>

namespace tolvex {

namespace {

// The pulsing icon: repainted alone, each frame. Over a blurred backdrop the
// card is opaque there, so nothing behind it (the terminal) repaints too.
class DisconnectedPulse : public QWidget {
public:
    explicit DisconnectedPulse(DisconnectedCard *card) : QWidget(card), _card(card) {
        setObjectName(QStringLiteral("disconnectedPulse"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Only the card's face under the icon, not the whole face clipped.
        const QPixmap &face = _card->face();
        const qreal dpr = face.devicePixelRatio();
        p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size())), face,
                     QRectF(QPointF(pos()) * dpr, QSizeF(size()) * dpr));
        p.translate(-pos());
        _card->paintIcon(p);
    }

private:
    DisconnectedCard *_card;
};

} // namespace

DisconnectedCard::DisconnectedCard(QWidget *parent)
    : QWidget(parent), _pulse(new QTimeLine(kPulseMs, this)), _gate(new AnimationGate(this, _pulse)),
      _pulseView(new DisconnectedPulse(this)) {
    setFixedHeight(kHeight);
    // Fades out to 0.3 and back in again and again: a 500 ms pulse.
    _pulse->setEasingCurve(QEasingCurve::Linear);
    _pulse->setLoopCount(0);
    _pulse->setUpdateInterval(kPulseFrameMs);
    connect(_pulse, &QTimeLine::valueChanged, this, [this](qreal v) {
        _opacity = 0.3 + 0.7 * std::abs(2 * v - 1);
        // Only the icon changes; the card over the terminal stays as it is.
        _pulseView->update();
    });
    _gate->setWanted(true);
}

QRect DisconnectedCard::iconRect() const { return {(width() - kIconSize) / 2, kIconTop, kIconSize, kIconSize}; }

QString DisconnectedCard::text() const {
    return Messages::tr(QStringLiteral("连接已断开,按回车键或点击最下方重连按钮重连"));
}

bool DisconnectedCard::isPulsing() const { return _pulse->state() == QTimeLine::Running; }

void DisconnectedCard::setColors(const QColor &background, const QColor &text) {
    _background = background;
    _text = text;
    _face = QPixmap();
    update();
}

void DisconnectedCard::setBackdrop(QWidget *backdrop) { _backdrop = backdrop; }

void DisconnectedCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _refreshBackdrop();
}

void DisconnectedCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _pulseView->setGeometry(iconRect());
    if (isVisible()) {
        _refreshBackdrop();
    }
}

void DisconnectedCard::_refreshBackdrop() {
    _blurred = QImage();
    _face = QPixmap();
    if (!_backdrop || !_backdrop->isVisible() || !parentWidget() || size().isEmpty()) {
        return;
    }
    // Grabbed once per showing: the pulse repaints too often to grab each frame.
    // A margin around the card keeps the blur's faded edges outside it.
    const QPoint at = _backdrop->mapFrom(parentWidget(), pos());
    _blurred =
        blurredImage(_backdrop->grab(QRect(at, size()).adjusted(-kBlurMargin, -kBlurMargin, kBlurMargin, kBlurMargin)), 12);
    _pulseView->setAttribute(Qt::WA_OpaquePaintEvent, !_blurred.isNull());
}

void DisconnectedCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.drawPixmap(0, 0, face());
}

void DisconnectedCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        _face = QPixmap();
        update();
    }
}

const QPixmap &DisconnectedCard::face() {
    // Drawn once per look and size: the clipped blur and the wrapped text
    // cost far more than a frame of the pulse may.
    const qreal dpr = devicePixelRatioF();
    if (_face.isNull() || _face.size() != size() * dpr) {
        _face = QPixmap(size() * dpr);
        _face.setDevicePixelRatio(dpr);
        _face.fill(Qt::transparent);
        QPainter p(&_face);
        paintFace(p);
    }
    return _face;
}

void DisconnectedCard::paintFace(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = _background;
    bg.setAlphaF(_blurred.isNull() ? 0.85 : 0.6);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    if (!_blurred.isNull()) {
        p.setClipPath(card);
        p.drawImage(QPointF(-kBlurMargin, -kBlurMargin), _blurred);
        p.setClipping(false);
    }
    p.fillPath(card, bg);
    QColor border = _text;
    border.setAlphaF(0.08);
    p.setPen(border);
    p.drawPath(card);

    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(_text);
    p.drawText(QRect(16, kIconTop + kIconSize + 16, width() - 32, 48),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
}

void DisconnectedCard::paintIcon(QPainter &p) {
    // Drawn from the SVG once per scale, not once per frame.
    if (_icon.isNull() || !qFuzzyCompare(_icon.devicePixelRatio(), devicePixelRatioF())) {
        _icon = termViewIcon(QStringLiteral("link_off"), kIconSize, QColor(0xE5, 0x48, 0x4D), devicePixelRatioF());
    }
    p.setOpacity(_opacity);
    p.drawPixmap(iconRect().topLeft(), _icon);
    p.setOpacity(1.0);
}

} // namespace tolvex
