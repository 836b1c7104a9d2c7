#include "view/desktop/term/TermTabButton.h"

#include "view/desktop/term/TermTab.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "session/termpage/TermLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/TermIcons.h"
#include "view/desktop/term/TermWiring.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvex {

namespace {

// Relative luminance of an sRGB colour.
double tabLuminance(const QColor &c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor tabWithAlpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

} // namespace

TermTabButton::TermTabButton(TermTab *strip, std::shared_ptr<TermModel> session, QWidget *parent)
    : QWidget(parent), _strip(strip), _session(std::move(session)) {
    setObjectName(QStringLiteral("termTab"));
    setProperty("termKey", _session->termKey);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(_session->host->name);

    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("tabClose"));
    _close->setAutoRaise(true);
    _close->setFixedSize(18, 18);
    _close->setIconSize(QSize(14, 14));
    _close->setCursor(Qt::PointingHandCursor);
    auto *effect = new QGraphicsOpacityEffect(_close);
    effect->setOpacity(0);
    _close->setGraphicsEffect(effect);
    _close->hide();
    _fade = new QVariantAnimation(this);
    _fade->setDuration(200);
    connect(_fade, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &v) { effect->setOpacity(v.toDouble()); });
    connect(_fade, &QVariantAnimation::finished, this, [this] { _close->setVisible(_hovered); });
    const QString key = _session->termKey;
    QPointer<TermTab> owner(strip);
    connect(_close, &QToolButton::clicked, this, [owner, key] {
        if (owner) {
            owner->closeTab(key);
        }
    });
    _session->connectionState.watch(this, [this] { refreshLook(); });
    refreshLook();
}

void TermTabButton::refreshLook() {
    // Setting an icon repaints the button and, through its opacity effect,
    // this tab: done only when the colour changes, never from paintEvent.
    const QColor fg = textColor();
    if (fg != _closeColor) {
        _closeColor = fg;
        _close->setIcon(termIcon(TermIconKind::close, fg, 14));
    }
    update();
}

QString TermTabButton::key() const { return _session->termKey; }

bool TermTabButton::isCurrent() const {
    const auto &st = termLogic()->state;
    return (_strip->index() == PaneIndex::Main ? st.currentKey() : st.currentSplitKey()) == key();
}

QSize TermTabButton::sizeHint() const {
    QFont f = font();
    f.setPixelSize(13);
    const int text = QFontMetrics(f).horizontalAdvance(_session->host->name);
    return {std::clamp(text + 24 + 22, 96, 200), kHeight};
}

QColor TermTabButton::textColor() const {
    const AppColorScheme c = CustomAppTheme::currentColors();
    if (_session->connectionState() == TermModel::Disconnected) {
        return QColor(Qt::red);
    }
    if (isCurrent()) {
        return tabLuminance(c.primary) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    }
    return c.dark ? tabWithAlpha(Qt::white, 0.7) : tabWithAlpha(c.onSurface, 0.85);
}

QColor TermTabButton::backgroundColor() const {
    const AppColorScheme c = CustomAppTheme::currentColors();
    // The light look's container tone: the surface a little darker.
    const QColor surfaceVariant = adjustColorBrightness(c.surface, 0.93);
    if (isCurrent()) {
        return tabWithAlpha(c.primary, 0.85);
    }
    if (_hovered) {
        return c.dark ? adjustColorBrightness(c.surface, 1.6) : adjustColorBrightness(surfaceVariant, 0.8);
    }
    return c.dark ? tabWithAlpha(adjustColorBrightness(c.surface, 1.35), 0.9)
                  : tabWithAlpha(adjustColorBrightness(surfaceVariant, 0.9), 0.85);
}

void TermTabButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 8, 8);
    p.fillPath(path, backgroundColor());
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    const QColor fg = textColor();
    p.setPen(fg);
    const QRect textRect = rect().adjusted(12, 0, -24, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_session->host->name, Qt::ElideRight, textRect.width()));
}

void TermTabButton::resizeEvent(QResizeEvent *) { _close->move(width() - 22, (height() - 18) / 2); }

void TermTabButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        (_strip->index() == PaneIndex::Main ? termLogic()->state.currentKey : termLogic()->state.currentSplitKey)
            .set(key());
        termLogic()->state.focusedPane.set(_strip->index());
    } else if (event->button() == Qt::RightButton) {
        _strip->showContextMenu(key(), event->globalPosition().toPoint());
    }
}

void TermTabButton::_setHovered(bool hovered) {
    if (hovered == _hovered) {
        return; // a move within the tab changes nothing
    }
    _hovered = hovered;
    _strip->hoveredTabs[key()] = hovered;
    if (hovered) {
        _close->show();
    }
    auto *effect = static_cast<QGraphicsOpacityEffect *>(_close->graphicsEffect());
    _fade->stop();
    _fade->setStartValue(effect->opacity());
    _fade->setEndValue(hovered ? 1.0 : 0.0);
    _fade->start();
    update();
}

void TermTabButton::enterEvent(QEnterEvent *) { _setHovered(true); }
void TermTabButton::leaveEvent(QEvent *) { _setHovered(false); }

void TermTabButton::hideEvent(QHideEvent *event) {
    // A hidden tab gets no leave event: it is not hovered any more.
    QWidget::hideEvent(event);
    _setHovered(false);
}

} // namespace tolvex
