#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

namespace tolvex {

class UrlOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Hands a URL to whatever shows it; false when it could not.
using UrlOpener = std::function<bool(const QUrl &)>;

// True for an absolute http or https URL with a host.
bool isWebUrl(const QString &url);
bool isWebUrl(const QUrl &url);

// "localhost" or a loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

// True for https, or plain http to a loopback host: what may carry a file
// that is later run. No user info.
bool isSecureTransferUrl(const QUrl &url);

// The external browser (QDesktopServices).
bool openInSystemBrowser(const QUrl &url);

// Opens an http or https URL through the opener (the external browser unless
// given). Any other URL, or one the opener cannot open, throws UrlOpenError
// "无法打开 URL: <url>".
void openUrl(const QString &url, const UrlOpener &opener = openInSystemBrowser);

} // namespace tolvex
