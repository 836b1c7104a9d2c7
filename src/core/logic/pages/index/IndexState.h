#pragma once

#include "core/common/reactive/Observable.h"
#include "core/logic/pages/index/NavigatorKey.h"

#include <QString>

namespace tolvex {

// The main page's route, its navigator and the side menu's width.
class IndexState {
public:
    static constexpr double kMenuOpen = 220;
    static constexpr double kMenuAfterLastTab = 250;
    static constexpr double kMenuHidden = 0;

    Rx<QString> currentRoute{QStringLiteral("/hosts")};
    NavigatorKey navigatorKey;
    Rx<double> menuWidth{kMenuOpen};
};

} // namespace tolvex
