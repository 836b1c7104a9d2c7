#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tolvex {

// Access to the home window's nested navigator once it exists.
struct NavigatorKey {
    QPointer<QObject> owner;                           // the navigator view
    std::function<void(const QString &route)> replace; // shows the route's page

    bool exists() const { return !owner.isNull() && replace != nullptr; }
};

} // namespace tolvex
