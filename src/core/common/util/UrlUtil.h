#pragma once

#include <QString>

#include <stdexcept>

namespace tolvex {

class UrlOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for an absolute http or https URL with a host.
bool isWebUrl(const QString &url);

// Opens an http or https URL in the external browser. Any other URL, or one the
// system cannot open, throws UrlOpenError "无法打开 URL: <url>".
void openUrl(const QString &url);

} // namespace tolvex
