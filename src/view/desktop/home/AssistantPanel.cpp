/*
 * Floats the assistant at the left or right edge of its parent and slides and fades it in and out.
 * The buttons change nothing but dockedRight and panelVisible in AiState; watchers on these call
 * animate(), which works out the target and runs from the present place and opacity towards it.
 * relayout() goes to the same target at once, without animation.
 */
#include "view/desktop/home/AssistantPanel.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/ai/AiLogic.h"
#include "view/desktop/home/AiPage.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tolvex {

AssistantPanel::AssistantPanel(QWidget *parent, ContentBuilder content) : QWidget(parent) {
    setObjectName(QStringLiteral("assistantPanel"));
    _ai = Registry::put<AiLogic>();

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 44, 0, 0); // room for the three buttons
    {
        // The panel lives as long as the window: not tied to the page on screen.
        ScopeGuard noScope(Registry::kNoScope);
        _content = content ? content() : nullptr;
    }
    // A missing builder and a builder that returns null both end in the standard chat page.
    if (!_content) {
        _content = new AiPage(this);
    }
    // A builder knows nothing of the panel, so its widget may come with another parent or none;
    // the panel takes it over here.
    if (_content->parentWidget() != this) {
        _content->setParent(this);
    }
    col->addWidget(_content);

    auto make = [this](const char *name, const QString &text) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setFixedSize(28, 28);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoRaise(true);
        b->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 6px; font-size: 20px; font-weight: bold; }"
                           "QToolButton:hover { background: rgba(128, 128, 128, 0.25); }"));
        return b;
    };
    _left = make("aiDockLeft", QStringLiteral("‹"));
    _right = make("aiDockRight", QStringLiteral("›"));
    _close = make("aiClose", QStringLiteral("✕"));
    AiState &st = _ai->state;
    // The arrow moves the panel one step left: from the right dock to the left one, and from the
    // left dock out of sight. The right arrow mirrors this.
    connect(_left, &QToolButton::clicked, this, [&st] {
        if (st.dockedRight.value()) {
            st.dockedRight.set(false);
        } else {
            st.panelVisible.set(false);
        }
    });
    connect(_right, &QToolButton::clicked, this, [&st] {
        if (st.dockedRight.value()) {
            st.panelVisible.set(false);
        } else {
            st.dockedRight.set(true);
        }
    });
    connect(_close, &QToolButton::clicked, this, [&st] { st.panelVisible.set(false); });

    _effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(_effect);
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kAnimationMs);
    _anim->setEasingCurve(QEasingCurve::InOutCubic);
    // The animated value is just the fraction of the way from 0 to 1. Position and opacity are
    // both derived from it in the slot below and so stay in step.
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double t = v.toDouble();
        auto lerp = [t](int a, int b) { return qRound(a + (b - a) * t); };
        // The position alone is interpolated; width and height take their target values from the
        // first frame. Halfway between x = 0 and x = 100, the panel stands at 50.
        setGeometry(lerp(_from.x(), _to.x()), lerp(_from.y(), _to.y()), _to.width(), _to.height());
        _opacity = _fromOpacity + (_toOpacity - _fromOpacity) * t;
        _effect->setOpacity(_opacity);
    });
    connect(_anim, &QVariantAnimation::finished, this, [this] {
        // stop() in mid-run does not emit finished, so a hiding slide that is reversed does not
        // hide the panel on its way back.
        setVisible(_toOpacity > 0); // a hidden panel takes no clicks
    });

    st.panelVisible.watch(this, [this] { animate(); });
    st.dockedRight.watch(this, [this] { animate(); });
    CustomAppTheme::watch(this, [this] { update(); });
    // Comes last because it uses the animation and the effect, and its setGeometry() can lead to
    // placeButtons(), which needs the three buttons.
    relayout();
}

// A window 1000 high gives a panel of 940 at y = 30. Hidden, the panel is shifted by its width and
// two margins, so it rests one margin beyond the edge it is docked to: its right edge is at
// -kSideMargin on the left, its left edge at the window's width plus kSideMargin on the right.
QRect AssistantPanel::targetGeometry(const QSize &window) const {
    const int h = qRound(window.height() * 0.94);
    const int y = qRound(window.height() * 0.03);
    const bool right = _ai->state.dockedRight.value();
    int x = right ? window.width() - kSideMargin - kWidth : kSideMargin;
    if (!_ai->state.panelVisible.value()) {
        const int shift = kWidth + 2 * kSideMargin;
        x += right ? shift : -shift;
    }
    return {x, y, kWidth, h};
}

double AssistantPanel::targetOpacity() const { return _ai->state.panelVisible.value() ? 1.0 : 0.0; }

bool AssistantPanel::isAnimating() const { return _anim->state() == QAbstractAnimation::Running; }

void AssistantPanel::relayout() {
    if (!parentWidget()) {
        return;
    }
    _anim->stop();
    _to = targetGeometry(parentWidget()->size());
    _toOpacity = targetOpacity();
    setGeometry(_to);
    // Kept in step with the effect, since animate() takes it as the starting opacity.
    _opacity = _toOpacity;
    _effect->setOpacity(_opacity);
    setVisible(_opacity > 0);
}

void AssistantPanel::animate() {
    if (!parentWidget()) {
        return;
    }
    _to = targetGeometry(parentWidget()->size());
    _toOpacity = targetOpacity();
    _anim->stop();
    if (!isVisible() && _toOpacity <= 0) {
        // Already out of sight: move the resting place only.
        setGeometry(_to);
        _opacity = 0;
        _effect->setOpacity(0);
        return;
    }
    // Starting from the present geometry and opacity lets a change in mid-slide carry on from
    // there without a jump.
    _from = geometry();
    _fromOpacity = _opacity;
    // The panel is hidden after a fade-out, so it must be shown before it can be seen sliding in;
    // it starts at the opacity it had, 0 in that case.
    show();
    _anim->start();
}

void AssistantPanel::placeButtons() {
    _left->move(10, 10);
    // At a width of 400 and buttons of 28, this one spans 322 to 350 and the close button 362 to
    // 390, a gap of 12.
    _right->move(width() - 50 - _right->width(), 10);
    _close->move(width() - 10 - _close->width(), 10);
    // Keeps the buttons above the content among the panel's children, so that it can neither cover
    // them nor take their clicks.
    _left->raise();
    _right->raise();
    _close->raise();
}

void AssistantPanel::resizeEvent(QResizeEvent *) { placeButtons(); }

void AssistantPanel::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset of half a pixel centres the border's 1-pixel line on whole pixels, which keeps its
    // straight parts sharp and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    // A shade off the page, so the floating panel stands out from it.
    QColor bg = CustomAppTheme::adjustLightness(c.surface, c.dark ? 1.25 : 0.97);
    bg.setAlpha(235); // partly see-through, without blurring what lies behind
    p.fillPath(path, bg);
    QColor border = c.onSurface;
    border.setAlphaF(0.12F);
    p.setPen(QPen(border, 1));
    p.drawPath(path);
}

} // namespace tolvex
