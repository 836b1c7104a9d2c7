#include "core/common/util/UrlUtil.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvex {

bool isWebUrl(const QString &url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void openUrl(const QString &url) {
    // Links come from the service: anything but a web page (file:, custom
    // handlers) could start a local program.
    if (!isWebUrl(url) || !QDesktopServices::openUrl(QUrl(url.trimmed(), QUrl::StrictMode))) {
        throw UrlOpenError(("无法打开 URL: " + url).toStdString());
    }
}

} // namespace tolvex
