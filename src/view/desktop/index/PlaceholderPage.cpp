/*
 * Paints a bare page: a bold title at the top left and a faint line beneath it.
 */
#include "view/desktop/index/PlaceholderPage.h"

#include "core/common/theme/CustomAppTheme.h"

#include <QPainter>

namespace tolvex {

PlaceholderPage::PlaceholderPage(const QString &pageName, const QString &title, QWidget *parent)
    : QWidget(parent), _title(title) {
    setObjectName(pageName);
    setAccessibleName(title);
    CustomAppTheme::watch(this, [this] { update(); });
}

void PlaceholderPage::paintEvent(QPaintEvent *) {
    // Colours and font are read again on every paint, so the update() made by the theme watch is
    // enough to restyle the page; nothing is cached between paints.
    const AppColorScheme c = CustomAppTheme::currentColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = CustomAppTheme::appFont(CustomAppTheme::kFontFamily);
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c.onSurface);
    p.drawText(QRect(32, 24, width() - 64, 40), Qt::AlignLeft | Qt::AlignVCenter, _title);
    QColor line = c.onSurface;
    line.setAlphaF(0.08F);
    p.fillRect(QRect(32, 72, width() - 64, 1), line);
}

} // namespace tolvex
