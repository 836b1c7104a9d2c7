#include "view/desktop/term/FastConnectionRow.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/model/HostModel.h"
#include "view/common/TermIcons.h"
#include "view/common/widget/ClickBurstGuard.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/FastConnection.h"
#include "view/desktop/hosts/HostsWiring.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tolvex {

FastConnectionRow::FastConnectionRow(std::shared_ptr<HostModel> host, QWidget *parent)
    : QWidget(parent), _host(std::move(host)) {
    setObjectName(QStringLiteral("hostCard"));
    setFixedHeight(60);
    setCursor(Qt::PointingHandCursor);
    setToolTip(FastConnection::title(*_host));
}

void FastConnectionRow::connectHost(QPointF globalAt) {
    // The window under the dialog the list may be in: the bar stays when the dialog closes.
    QWidget *window = this->window();
    while (window->parentWidget()) {
        window = window->parentWidget()->window();
    }
    Snackbar::show(QStringLiteral("连接"),
                   QStringLiteral("正在连接 ") + FastConnection::title(*_host) + QStringLiteral("..."), 2000, window);
    hostsLogic()->newConnectTerm(_host->id);
    ClickBurstGuard::afterOpeningClick(globalAt);
}

void FastConnectionRow::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = c.onSurface;
    bg.setAlphaF(_hovered ? 0.12F : 0.05F);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(card, bg);

    const QRect avatar(12, (height() - 36) / 2, 36, 36);
    QColor avatarBg = c.primary;
    avatarBg.setAlphaF(0.85F);
    p.setPen(Qt::NoPen);
    p.setBrush(avatarBg);
    p.drawEllipse(avatar);
    QFont f = font();
    f.setPixelSize(16);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(avatar, Qt::AlignCenter, FastConnection::avatarText(*_host));

    const int x = avatar.right() + 12;
    const int w = width() - x - 12;
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(c.onSurface);
    p.drawText(QRect(x, 10, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(FastConnection::title(*_host), Qt::ElideRight, w));
    f.setBold(false);
    f.setPixelSize(12);
    p.setFont(f);
    QColor sub = c.onSurface;
    sub.setAlphaF(0.6F);
    p.setPen(sub);
    p.drawText(QRect(x, 31, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(FastConnection::subtitle(*_host), Qt::ElideRight, w));
}

void FastConnectionRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        connectHost(event->globalPosition());
    }
}

void FastConnectionRow::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void FastConnectionRow::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

} // namespace tolvex
