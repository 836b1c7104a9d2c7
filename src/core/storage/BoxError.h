#pragma once

#include <QString>

#include <stdexcept>

namespace tolvex {

// Any refusal or failure of the box store; what() is the message as shown on the console.
class BoxError : public std::runtime_error {
public:
    explicit BoxError(const QString &message) : std::runtime_error(message.toStdString()) {}
    explicit BoxError(const char *message) : std::runtime_error(message) {}

    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace tolvex
