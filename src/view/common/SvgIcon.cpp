#include "view/common/SvgIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

static void initHomeAssets() { Q_INIT_RESOURCE(home_assets); }

namespace tolvex {

void SvgIcon::ensureResources() {
    static const bool done = [] {
        initHomeAssets();
        return true;
    }();
    (void)done;
}

QPixmap SvgIcon::pixmap(const QString &path, int size, const QColor &color, qreal dpr) {
    ensureResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray svg = file.readAll();
    if (color.isValid()) {
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    }
    QSvgRenderer renderer(svg);
    const int px = qRound(size * dpr);
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (color.isValid() && color.alpha() < 255) {
            p.setOpacity(color.alphaF());
        }
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon SvgIcon::icon(const QString &path, int size, const QColor &color) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(pixmap(path, size, color, dpr));
}

} // namespace tolvex
