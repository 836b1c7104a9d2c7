#include "core/common/util/UrlUtil.h"

#include <QDesktopServices>
#include <QHostAddress>

namespace tolvex {

bool isWebUrl(const QUrl &parsed) {
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isWebUrl(const QString &url) { return isWebUrl(QUrl(url.trimmed(), QUrl::StrictMode)); }

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureTransferUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

bool openInSystemBrowser(const QUrl &url) { return QDesktopServices::openUrl(url); }

void openUrl(const QString &url, const UrlOpener &opener) {
    // Links come from the service: anything but a web page (file:, custom
    // handlers) could start a local program.
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!isWebUrl(parsed) || !opener || !opener(parsed)) {
        throw UrlOpenError(("无法打开 URL: " + url).toStdString());
    }
}

} // namespace tolvex
