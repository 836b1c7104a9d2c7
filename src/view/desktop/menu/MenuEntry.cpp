/*
 * Draws one menu row and turns mouse input into hover state and taps. Selection and hover live in
 * the shared menu logic, not in the row: the mouse handlers write the hovered key there, the
 * watchers of both states call refresh(), and that starts a fade whose steps repaint the row. A
 * tap is only signalled, so the owner decides what becomes selected.
 */
#include "view/desktop/menu/MenuEntry.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/menu/MenuLogic.h"
#include "view/common/SvgIcon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tolvex {

MenuEntry::MenuEntry(const QString &key, const QString &label, const QString &iconPath, const QString &badge,
                     QWidget *parent)
    : QWidget(parent), _key(key), _label(label), _iconPath(iconPath), _badge(badge) {
    setObjectName(QStringLiteral("menu_") + key);
    setAccessibleName(label);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Used below without a null check, so the menu logic must be registered before a row is built.
    _menu = Registry::find<MenuLogic>();
    _anim = new QVariantAnimation(this);
    _anim->setDuration(kHighlightMs);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _highlight = v.toDouble();
        update();
    });
    _menu->state.selectedMenu.watch(this, [this] { refresh(); });
    _menu->state.hoveredMenu.watch(this, [this] { refresh(); });
    CustomAppTheme::watch(this, [this] { update(); });
    // Set directly, so a row built while it is selected appears fully lit instead of fading in.
    _highlight = isHighlighted() ? 1.0 : 0.0;
}

bool MenuEntry::isSelected() const { return _menu->state.selectedMenu.value() == _key; }

bool MenuEntry::isHighlighted() const {
    const auto &hovered = _menu->state.hoveredMenu.value();
    return isSelected() || (hovered && *hovered == _key);
}

void MenuEntry::refresh() {
    const double target = isHighlighted() ? 1.0 : 0.0;
    // A fade already on its way to this target goes on, since a restart would stretch it. The
    // repaint is still needed: when a hovered row gets selected the target stays 1.0, but its text
    // and icon colours change.
    if (_anim->state() == QAbstractAnimation::Running && _anim->endValue().toDouble() == target) {
        update();
        return;
    }
    _anim->stop();
    // Starting from the present value keeps a reversal smooth: leaving at 0.4 fades from 0.4 to 0,
    // without a jump to 1.
    _anim->setStartValue(_highlight);
    _anim->setEndValue(target);
    _anim->start();
    update();
}

void MenuEntry::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_highlight > 0) {
        QColor bg = c.onSurface;
        bg.setAlphaF(static_cast<float>(0.1 * _highlight));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, bg);
    }
    const bool selected = isSelected();
    const QColor fg = selected ? c.primary : c.onSurface;
    const QColor iconColor = selected ? c.primary : c.iconColor;
    constexpr int iconSize = 20;
    const QPixmap icon = SvgIcon::pixmap(_iconPath, iconSize, iconColor, devicePixelRatioF());
    const int iconX = 14;
    p.drawPixmap(iconX, (height() - iconSize) / 2, icon);

    QFont f = font();
    f.setPixelSize(15);
    f.setBold(selected);
    p.setFont(f);
    p.setPen(fg);
    const int textX = iconX + iconSize + 14;
    const QFontMetrics fm(f);
    // Text starts at 14 + 20 + 14 = 48, so a row 200 wide leaves 200 - 48 - 8 = 144 pixels before
    // the label is elided.
    const QString text = fm.elidedText(_label, Qt::ElideRight, width() - textX - 8);
    p.drawText(QRect(textX, 0, width() - textX, height()), Qt::AlignLeft | Qt::AlignVCenter, text);

    if (!_badge.isEmpty()) {
        QFont bf = font();
        bf.setPixelSize(10);
        bf.setBold(true);
        const QFontMetrics bfm(bf);
        const int bw = bfm.horizontalAdvance(_badge) + 10;
        const int bh = 16;
        // Placed by the width of the elided text, so the badge follows what is really drawn.
        const QRect badge(textX + fm.horizontalAdvance(text) + 8, (height() - bh) / 2, bw, bh);
        QPainterPath path;
        path.addRoundedRect(QRectF(badge), 4, 4);
        p.fillPath(path, QColor(0xFF, 0x98, 0x00));
        p.setFont(bf);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, _badge);
    }
}

void MenuEntry::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _menu->setHover(_key);
}

void MenuEntry::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    // Cleared only while it still names this row, so a key set by another row in the meantime
    // survives.
    if (_menu->state.hoveredMenu.value() == std::optional<QString>(_key)) {
        _menu->setHover(std::nullopt);
    }
}

void MenuEntry::mousePressEvent(QMouseEvent *event) { _pressed = event->button() == Qt::LeftButton; }

void MenuEntry::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it, so
    // the position is tested too; dragging off the row cancels the tap.
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap) {
        emit tapped(_key);
    }
}

} // namespace tolvex
