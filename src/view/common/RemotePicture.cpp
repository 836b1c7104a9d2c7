#include "view/common/RemotePicture.h"

#include "core/common/util/UrlUtil.h"

#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QUrl>

namespace tolvex {

namespace {

QNetworkAccessManager &pictureClient() {
    static auto *client = new QNetworkAccessManager(QCoreApplication::instance());
    return *client;
}

} // namespace

bool RemotePicture::isInlineSvg(const QString &source) {
    const QString head = source.trimmed().left(64);
    return head.startsWith(QLatin1String("<svg")) || head.startsWith(QLatin1String("<?xml"));
}

void RemotePicture::fetch(const QString &source, QObject *context, std::function<void(const QByteArray &)> onBytes) {
    if (isInlineSvg(source)) {
        onBytes(source.toUtf8());
        return;
    }
    const QUrl url(source.trimmed(), QUrl::StrictMode);
    if (!isWebUrl(url)) {
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = pictureClient().get(request);
    QPointer<QObject> alive(context);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, alive, onBytes = std::move(onBytes)] {
        reply->deleteLater();
        if (alive && reply->error() == QNetworkReply::NoError) {
            onBytes(reply->readAll());
        }
    });
}

QPixmap RemotePicture::render(const QByteArray &bytes, QSize size, qreal dpr) {
    QPixmap out(size * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    QSvgRenderer svg(bytes);
    if (svg.isValid()) {
        QSizeF natural = svg.defaultSize();
        if (natural.isEmpty()) {
            natural = size;
        }
        const QSizeF fitted = natural.scaled(size, Qt::KeepAspectRatio);
        QPainter p(&out);
        svg.render(&p,
                   QRectF(QPointF((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted));
        return out;
    }
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) {
        return {};
    }
    image = image.scaled(size * dpr, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    image.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), image,
                QRectF(QPointF((image.width() - size.width() * dpr) / 2, (image.height() - size.height() * dpr) / 2),
                       QSizeF(size) * dpr));
    return out;
}

} // namespace tolvex
