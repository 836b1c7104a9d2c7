/*
 * Shows who is logged in, or the guest texts, and signals a tap without deciding what it leads to.
 * Name and subtitle are labels in a layout, while the frame and the round badge are painted
 * beneath them, so the layout's left margin must keep the badge area free. Theme changes restyle
 * the labels and repaint the rest.
 */
#include "view/desktop/menu/UserCard.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/theme/ThemeColorController.h"
#include "view/desktop/menu/MenuPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvex {

namespace {
// Shared by the layout margin and the painting, which must agree on the size.
constexpr int kBadge = 40;
}

UserCard::UserCard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("userCard"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(56);
    auto *row = new QHBoxLayout(this);
    // The left margin is 8 + 40 + 10 = 58: the gap before the badge, the badge itself and the gap
    // to the text.
    row->setContentsMargins(8 + kBadge + 10, 6, 8, 6);
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("userName"));
    _sub = new QLabel(this);
    _sub->setObjectName(QStringLiteral("userSub"));
    col->addStretch(1);
    col->addWidget(_name);
    col->addWidget(_sub);
    col->addStretch(1);
    row->addLayout(col, 1);
    CustomAppTheme::watch(this, [this] { restyle(); });
    // The card starts as guest until its owner supplies a name.
    setUserName(std::nullopt);
}

void UserCard::setUserName(const std::optional<QString> &name) {
    if (name) {
        _name->setText(MenuPage::limitText(*name));
        _sub->clear();
        _sub->hide();
    } else {
        _name->setText(QStringLiteral("访客用户"));
        _sub->setText(QStringLiteral("目前为注销状态"));
        _sub->show();
    }
    restyle();
}

QString UserCard::nameText() const { return _name->text(); }
// isVisibleTo(this) asks whether the label itself is hidden, so the guest text is reported even
// while the card is not on screen; isVisible() would be false then.
QString UserCard::subText() const { return _sub->isVisibleTo(this) ? _sub->text() : QString(); }

void UserCard::restyle() {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QColor sub = c.onSurface;
    sub.setAlphaF(0.6F);
    _name->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 14px;").arg(CustomAppTheme::css(c.onSurface)));
    _sub->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(CustomAppTheme::css(sub)));
    update();
}

void UserCard::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor frame = c.onSurface;
    frame.setAlphaF(0.06F);
    p.setPen(Qt::NoPen);
    p.setBrush(frame);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    // With the fixed height of 56 the top is (56 - 40) / 2 = 8, equal to the left gap.
    const QRectF badge(8, (height() - kBadge) / 2.0, kBadge, kBadge);
    p.setBrush(QColor::fromRgba(ThemeColorController::kSecondary));
    p.drawEllipse(badge);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    // Needed after the NoPen above, with which the text would not be drawn.
    p.setPen(Qt::black);
    p.drawText(badge, Qt::AlignCenter, QStringLiteral("SSH"));
}

void UserCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

} // namespace tolvex
