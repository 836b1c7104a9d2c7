#include "view/common/TermViewIcons.h"

#include "view/common/SvgIcon.h"

static void initTermViewAssets() { Q_INIT_RESOURCE(termview_assets); }

namespace tolvex {

QPixmap termViewIcon(const QString &name, int size, const QColor &color, qreal dpr) {
    static const bool ready = [] {
        initTermViewAssets();
        return true;
    }();
    (void)ready;
    return SvgIcon::pixmap(QStringLiteral(":/static/img/svg/termview_%1.svg").arg(name), size, color, dpr);
}

} // namespace tolvex
