#include "view/desktop/term/FastConnectionPanel.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/ColorUtil.h"
#include "view/desktop/term/FastConnection.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvex {

FastConnectionPanel::FastConnectionPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quickConnectCard"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 8, 4, 8);
    _list = new FastConnection(this);
    layout->addWidget(_list);
}

void FastConnectionPanel::paintEvent(QPaintEvent *) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opaque: nothing under the card (a background image, a pane's output) shows through its list.
    QColor bg = adjustColorBrightness(c.scaffoldBackground, c.dark ? 1.5 : 0.95);
    bg.setAlphaF(1.0F);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, bg);
    QColor edge = c.onSurface;
    edge.setAlphaF(0.08F);
    p.setPen(edge);
    p.drawPath(path);
}

} // namespace tolvex
