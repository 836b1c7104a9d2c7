#include "view/desktop/term/widget/sftp/SftpIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <map>

namespace tolvex {

namespace {

struct TypeLook {
    SftpIcons::Kind kind;
    std::optional<QColor> color;
};

const std::map<QString, TypeLook> &looks() {
    using K = SftpIcons::Kind;
    static const std::map<QString, TypeLook> table{
        {QStringLiteral("folder"), {K::folder, QColor(0x21, 0x96, 0xF3)}},
        {QStringLiteral("word"), {K::document, QColor(0x44, 0x8A, 0xFF)}},
        {QStringLiteral("excel"), {K::grid, QColor(0x4C, 0xAF, 0x50)}},
        {QStringLiteral("powerpoint"), {K::slideShow, QColor(0xFF, 0x98, 0x00)}},
        {QStringLiteral("pdf"), {K::pdf, QColor(0xF4, 0x43, 0x36)}},
        {QStringLiteral("image"), {K::image, QColor(0x9C, 0x27, 0xB0)}},
        {QStringLiteral("video"), {K::film, QColor(0x00, 0x96, 0x88)}},
        {QStringLiteral("audio"), {K::musicNote, QColor(0xFF, 0xC1, 0x07)}},
        {QStringLiteral("zip"), {K::zippedFolder, QColor(0x79, 0x55, 0x48)}},
        {QStringLiteral("code"), {K::code, QColor(0x00, 0xBC, 0xD4)}},
        {QStringLiteral("system"), {K::chip, QColor(0x9E, 0x9E, 0x9E)}},
    };
    return table;
}

const TypeLook *lookOf(const QString &type) {
    auto it = looks().find(type.toLower());
    return it == looks().end() ? nullptr : &it->second;
}

} // namespace

SftpIcons::Kind SftpIcons::kindOf(const QString &type) {
    const TypeLook *l = lookOf(type);
    return l ? l->kind : Kind::plainFile;
}

std::optional<QColor> SftpIcons::colorOf(const QString &type) {
    const TypeLook *l = lookOf(type);
    return l ? l->color : std::nullopt;
}

QColor SftpIcons::rowColor(const QString &type, const QColor &themeIconColor) {
    return colorOf(type).value_or(themeIconColor);
}

QPixmap SftpIcons::pixmap(Kind kind, const QColor &color, int size, qreal dpr) {
    QPixmap pm(qRound(size * dpr), qRound(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    QPen pen(color, s / 12.0 + 0.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);

    // A page with a folded corner, the common base of the file icons.
    auto page = [&] {
        QPainterPath path;
        path.moveTo(at(0.22, 0.08));
        path.lineTo(at(0.6, 0.08));
        path.lineTo(at(0.8, 0.28));
        path.lineTo(at(0.8, 0.92));
        path.lineTo(at(0.22, 0.92));
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF{at(0.6, 0.08), at(0.6, 0.28), at(0.8, 0.28)});
    };
    auto folderShape = [&](bool filled) {
        QPainterPath path;
        path.moveTo(at(0.08, 0.22));
        path.lineTo(at(0.38, 0.22));
        path.lineTo(at(0.46, 0.32));
        path.lineTo(at(0.92, 0.32));
        path.lineTo(at(0.92, 0.82));
        path.lineTo(at(0.08, 0.82));
        path.closeSubpath();
        if (filled) {
            p.fillPath(path, color);
        } else {
            p.drawPath(path);
        }
    };

    switch (kind) {
    case Kind::folder: folderShape(true); break;
    case Kind::zippedFolder:
        folderShape(false);
        for (double y : {0.4, 0.52, 0.64, 0.76}) {
            p.drawLine(at(0.5, y), at(0.58, y));
        }
        break;
    case Kind::document:
        page();
        for (double y : {0.45, 0.6, 0.75}) {
            p.drawLine(at(0.34, y), at(0.68, y));
        }
        break;
    case Kind::grid:
        p.drawRect(QRectF(at(0.14, 0.2), at(0.86, 0.8)));
        p.drawLine(at(0.14, 0.4), at(0.86, 0.4));
        p.drawLine(at(0.14, 0.6), at(0.86, 0.6));
        p.drawLine(at(0.38, 0.2), at(0.38, 0.8));
        p.drawLine(at(0.62, 0.2), at(0.62, 0.8));
        break;
    case Kind::slideShow:
        p.drawRect(QRectF(at(0.1, 0.16), at(0.9, 0.7)));
        p.drawLine(at(0.5, 0.7), at(0.5, 0.86));
        p.drawLine(at(0.34, 0.9), at(0.66, 0.9));
        p.drawPolyline(QPolygonF{at(0.42, 0.3), at(0.62, 0.43), at(0.42, 0.56), at(0.42, 0.3)});
        break;
    case Kind::pdf: {
        page();
        QFont f;
        f.setPixelSize(qRound(s * 0.26));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(at(0.16, 0.46), at(0.86, 0.86)), Qt::AlignCenter, QStringLiteral("PDF"));
        break;
    }
    case Kind::image:
        p.drawRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.82)), s * 0.06, s * 0.06);
        p.drawPolyline(QPolygonF{at(0.16, 0.76), at(0.4, 0.5), at(0.56, 0.66), at(0.68, 0.56), at(0.84, 0.74)});
        p.drawEllipse(at(0.66, 0.34), s * 0.06, s * 0.06);
        break;
    case Kind::film:
        p.drawRect(QRectF(at(0.18, 0.12), at(0.82, 0.88)));
        p.drawLine(at(0.34, 0.12), at(0.34, 0.88));
        p.drawLine(at(0.66, 0.12), at(0.66, 0.88));
        for (double y : {0.3, 0.5, 0.7}) {
            p.drawLine(at(0.18, y), at(0.34, y));
            p.drawLine(at(0.66, y), at(0.82, y));
        }
        break;
    case Kind::musicNote:
        p.drawLine(at(0.56, 0.72), at(0.56, 0.16));
        p.drawLine(at(0.56, 0.16), at(0.8, 0.26));
        p.setBrush(color);
        p.drawEllipse(at(0.44, 0.74), s * 0.13, s * 0.1);
        break;
    case Kind::code:
        p.drawPolyline(QPolygonF{at(0.36, 0.28), at(0.14, 0.5), at(0.36, 0.72)});
        p.drawPolyline(QPolygonF{at(0.64, 0.28), at(0.86, 0.5), at(0.64, 0.72)});
        p.drawLine(at(0.56, 0.22), at(0.44, 0.78));
        break;
    case Kind::chip:
        p.drawRect(QRectF(at(0.26, 0.26), at(0.74, 0.74)));
        for (double t : {0.36, 0.5, 0.64}) {
            p.drawLine(at(t, 0.1), at(t, 0.26));
            p.drawLine(at(t, 0.74), at(t, 0.9));
            p.drawLine(at(0.1, t), at(0.26, t));
            p.drawLine(at(0.74, t), at(0.9, t));
        }
        break;
    case Kind::plainFile: page(); break;
    }
    return pm;
}

} // namespace tolvex
