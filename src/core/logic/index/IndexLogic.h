#pragma once

#include "core/common/reactive/Observable.h"
#include "core/common/registry/Controller.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace tolvex {

// Access to the home window's nested navigator once it exists.
struct NavigatorKey {
    QPointer<QObject> owner;                                 // the navigator view
    std::function<void(const QString &route)> replace;       // shows the route's page

    bool exists() const { return !owner.isNull() && replace != nullptr; }
};

class IndexState {
public:
    static constexpr double kMenuOpen = 220;
    static constexpr double kMenuAfterLastTab = 250;
    static constexpr double kMenuHidden = 0;

    Rx<QString> currentRoute{QStringLiteral("/hosts")};
    NavigatorKey navigatorKey;
    Rx<double> menuWidth{kMenuOpen};
};

// Switches the main page's workspace page by route name.
class IndexLogic : public Controller {
    Q_OBJECT
public:
    IndexState state;

    // Records the route and, when the navigator exists, replaces its page.
    void navigate(const QString &route);
};

} // namespace tolvex
